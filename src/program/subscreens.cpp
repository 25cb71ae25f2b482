// One panel in the window's place of another: a sub-screen opening or closing, a wizard stage.
#include <vector>

#include <wx/app.h>
#include <wx/sizer.h>

#include "program/mywin.hpp"

void Mywin::retire_subscreen(wxWindow* panel) {
    if (!panel) return;
    panel->Hide();
    if (wxSizer* holder = panel->GetContainingSizer()) holder->Detach(panel);
    // Kept until the focus has landed elsewhere and then moved on again. A screen reader tells a
    // new focus against the control that had it last: it names the list the focus entered, and
    // its size, only while that control still exists, and it hears of the move when it gets to
    // it, later on a loaded machine. By the next move it has told the one before.
    retired_.push_back({wxWeakRef<wxWindow>(panel), {}, false, false});
    // The window hears when the handling in hand is over, to know where the focus came to rest.
    SetExtraStyle(GetExtraStyle() | wxWS_EX_PROCESS_IDLE);
}

bool Mywin::retired(const wxWindow* panel) const {
    for (const retired_panel& each : retired_) {
        if (each.panel.get() == panel) return true;
    }
    return false;
}

void Mywin::focus_moved(wxChildFocusEvent& event) {
    event.Skip();
    wxWindow* now = FindFocus();
    if (!now || retired_.empty()) return;
    for (const wxWindow* up = now; up; up = up->GetParent()) {
        if (retired(up)) return;
    }
    std::vector<wxWindow*> going;
    std::erase_if(retired_, [&](retired_panel& each) {
        if (!each.panel) return true;
        if (!each.settled) {
            // Moves made while the closing is still being handled (a switch, then a list of the
            // screen) are one move to the screen reader: it tells the last against the panel.
            each.landed_on = now;
            each.focus_landed = true;
            return false;
        }
        if (each.landed_on.get() == now) return false;
        going.push_back(each.panel.get());
        return true;
    });
    // Freed after the event in hand: the handler that moved the focus may belong to one of the
    // panel's own controls.
    for (wxWindow* panel : going) wxTheApp->ScheduleForDestruction(panel);
    if (retired_.empty()) SetExtraStyle(GetExtraStyle() & ~wxWS_EX_PROCESS_IDLE);
}

void Mywin::focus_came_to_rest(wxIdleEvent& event) {
    event.Skip();
    for (retired_panel& each : retired_) each.settled = each.focus_landed;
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
