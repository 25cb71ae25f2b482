// The wizard's panel: the controls of the stage in persk::event_stage, its two buttons, and the
// one shortcut that leads on.
#include <wx/accel.h>
#include <wx/button.h>
#include <wx/sizer.h>

#include "program/mywin.hpp"
#include "program/screen_layout.hpp"

void Mywin::new_event() {
    p2 = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxWANTS_CHARS);
    auto* vbox = new wxBoxSizer(wxVERTICAL);
    // Each stage lays out its controls in rows that fit a window of 1024 pixels and gives the
    // row that takes the two buttons.
    wxBoxSizer* button_row = nullptr;
    if (persk::event_stage == 0) {
        button_row = build_date_stage(vbox);
    } else if (persk::event_stage == 1) {
        button_row = build_details_stage(vbox);
    } else {
        button_row = new wxBoxSizer(wxHORIZONTAL);
        vbox->Add(button_row, 0, 0, 0);
    }

    // The shortcut of the panel before this one is dropped with its command, so that no
    // identifier handed out again later can reach the wizard.
    if (wizard_command_ != wxID_NONE) {
        Unbind(wxEVT_MENU, &Mywin::next_event_screen, this, wizard_command_);
        UnreserveControlId(wizard_command_);
    }
    wizard_command_ = NewControlId();
    Bind(wxEVT_MENU, &Mywin::next_event_screen, this, wizard_command_);

    const bool first_stage = persk::event_stage == 0;
    auto* first = new wxButton(p2, wxID_ANY, first_stage ? "Next (Alt+N)." : "Previous.");
    first->Bind(wxEVT_BUTTON, first_stage ? &Mywin::next_event_screen : &Mywin::previous_event_screen, this);
    button_row->Add(first, 1, program::row_flags, program::row_border);
    auto* second = new wxButton(p2, wxID_ANY, first_stage ? "Close" : "finish (Alt+F).");
    second->Bind(wxEVT_BUTTON, first_stage ? &Mywin::end_event : &Mywin::next_event_screen, this);
    button_row->Add(second, 1, program::row_flags, program::row_border);

    // Replaces the screen's shortcuts until the wizard closes through the screen switch.
    wxAcceleratorEntry entry(wxACCEL_ALT, first_stage ? 78 : 70, wizard_command_);
    accel_tbl = wxAcceleratorTable(1, &entry);
    SetAcceleratorTable(accel_tbl);

    p2->SetSizer(vbox);
    // In the window's layout like every screen, so the window fits the wizard; the stage's first
    // list takes the focus.
    present_subscreen(p2, first_stage ? static_cast<wxWindow*>(yrs) : yrs2);
}
