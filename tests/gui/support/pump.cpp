#include "gui/support/pump.hpp"

#include <thread>

#include <wx/app.h>
#include <wx/apptrait.h>
#include <wx/evtloop.h>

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
        if (std::chrono::steady_clock::now() >= end) return false;
        pump(5);
    }
    return true;
}

}  // namespace gui_test
