// One panel in the window's place of another: a sub-screen opening or closing, a wizard stage.
#include <algorithm>
#include <chrono>
#include <vector>

#include <wx/sizer.h>

#include "program/mywin.hpp"

namespace {

// How long a panel that went is kept before it is freed. A screen reader tells a new focus
// against the control that had it last: it names the list the focus entered, and its size, only
// while that control still exists. It hears of the move a little after the fact, later still on
// a loaded machine.
constexpr auto keep_retired = std::chrono::seconds(5);

}  // namespace

void Mywin::retire_subscreen(wxWindow* panel) {
    if (!panel) return;
    panel->Hide();
    if (wxSizer* holder = panel->GetContainingSizer()) holder->Detach(panel);
    // Never freed under the event in hand either: the panel may hold the control whose key or
    // click is being handled right now.
    retired_.push_back({wxWeakRef<wxWindow>(panel), std::chrono::steady_clock::now() + keep_retired});
    if (!retired_timer_.IsRunning()) retired_timer_.StartOnce(static_cast<int>(keep_retired / std::chrono::milliseconds(1)));
}

bool Mywin::retired(const wxWindow* panel) const {
    for (const retired_panel& each : retired_) {
        if (each.panel.get() == panel) return true;
    }
    return false;
}

void Mywin::free_retired_panels(wxTimerEvent&) {
    const auto now = std::chrono::steady_clock::now();
    std::vector<wxWindow*> going;
    std::erase_if(retired_, [&](const retired_panel& each) {
        if (each.free_at > now) return false;
        if (each.panel) going.push_back(each.panel.get());
        return true;
    });
    for (wxWindow* panel : going) panel->Destroy();
    if (!retired_.empty()) {
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(retired_.front().free_at - now);
        retired_timer_.StartOnce(static_cast<int>(std::max<long long>(wait.count(), 1)));
    }
}

void Mywin::present_subscreen(wxWindow* panel, wxWindow* first) {
    showpanel(panel);
    if (!first) return;
    // The focus enters the new panel only once it is shown, so a screen reader tells the list it
    // lands in by its name and size, not only its row.
    first->SetFocus();
    // A panel opened from a key in a list runs inside that list's key handling, which may keep
    // the focus; it is given again once that handling is over.
    wxWeakRef<wxWindow> target(first);
    CallAfter([this, target] {
        if (!target || !target->IsShownOnScreen()) return;
        wxWindow* now = FindFocus();
        if (!now || !now->IsShownOnScreen()) target->SetFocus();
    });
}
