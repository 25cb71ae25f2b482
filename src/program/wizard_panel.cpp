// The wizard's panel: one row holding the controls of the stage in persk::event_stage, its two
// buttons, and the one shortcut that leads on.
#include <wx/accel.h>
#include <wx/button.h>
#include <wx/sizer.h>

#include "program/mywin.hpp"
#include "program/screen_layout.hpp"

void Mywin::new_event() {
    p2 = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxWANTS_CHARS);
    auto* vbox = new wxBoxSizer(wxVERTICAL);
    auto* hbox1 = new wxBoxSizer(wxHORIZONTAL);
    if (persk::event_stage == 0) {
        build_date_stage(hbox1);
    } else if (persk::event_stage == 1) {
        build_details_stage(hbox1);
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
    hbox1->Add(first, 1, program::row_flags, program::row_border);
    auto* second = new wxButton(p2, wxID_ANY, first_stage ? "Close" : "finish (Alt+F).");
    second->Bind(wxEVT_BUTTON, first_stage ? &Mywin::end_event : &Mywin::next_event_screen, this);
    hbox1->Add(second, 1, program::row_flags, program::row_border);

    // Replaces the screen's shortcuts until the wizard closes through the screen switch.
    wxAcceleratorEntry entry(wxACCEL_ALT, first_stage ? 78 : 70, wizard_command_);
    accel_tbl = wxAcceleratorTable(1, &entry);
    SetAcceleratorTable(accel_tbl);

    vbox->Add(hbox1, 0, 0, 0);
    p2->SetSizer(vbox);
    p2->Show();
    p2->Fit();
    p2->Layout();
    p2->Update();
    Show();
    Fit();
    Update();
    Refresh();
    Center(wxBOTH);
}
