/*
 * Drives the wx event loop by hand, so a test can let queued work happen without ever entering a
 * main loop. Each pass dispatches toolkit events, then events posted within wx, then idle work;
 * pump repeats such passes against a clock, and pump_until alternates short pumps with a check of
 * its condition. The loop is made from the application's traits on first use, so wxTheApp must
 * exist by then.
 */
#include "gui/support/pump.hpp"

#include <thread>

#include <wx/app.h>
#include <wx/apptrait.h>
#include <wx/evtloop.h>
#include <wx/toplevel.h>

namespace gui_test {

namespace {

void handle_pending() {
    wxEventLoopBase* loop = wxEventLoopBase::GetActive();
    if (loop) {
        while (loop->Pending()) loop->Dispatch();
    }
    wxTheApp->ProcessPendingEvents();
    if (loop) loop->ProcessIdle();
}

// Pumping needs a running loop; one is made active for the life of the test process.
wxEventLoopBase& active_loop() {
    static wxEventLoopBase* loop = [] {
        wxEventLoopBase* made = wxTheApp->GetTraits()->CreateEventLoop();
        wxEventLoopBase::SetActive(made);
        return made;
    }();
    return *loop;
}

}  // namespace

void pump(int ms) {
    active_loop();
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    // The body comes before the test, so even pump(0) makes one full pass.
    do {
        handle_pending();
        wxYield();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    } while (std::chrono::steady_clock::now() < end);
}

bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    active_loop();
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        // The condition is checked ahead of the deadline, so one that came true during the last
        // short pump still counts.
        if (std::chrono::steady_clock::now() >= end) return false;
        pump(5);
    }
    return true;
}

bool move_focus_on(wxWindow* window, std::initializer_list<wxWindow*> candidates) {
    window->Raise();
    if (auto* top = dynamic_cast<wxTopLevelWindow*>(window)) {
        if (!pump_until([top] { return top->IsActive(); })) return false;
    }
    pump();
    const auto holds = [](wxWindow* target) {
        wxWindow* now = wxWindow::FindFocus();
        // Focus on a direct child counts too, because a composite control hands the focus to an
        // inner window.
        return now == target || (now && now->GetParent() == target) || target->HasFocus();
    };
    for (wxWindow* next : candidates) {
        if (!next || !next->IsShownOnScreen() || holds(next)) continue;
        next->SetFocus();
        return pump_until([&] { return holds(next); });
    }
    return false;
}

}  // namespace gui_test
