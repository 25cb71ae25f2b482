// The Clock screen.
#include <wx/stattext.h>

#include "program/mywin.hpp"
#include "program/screen_layout.hpp"

void Mywin::setup_time() {
    timepanel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxWANTS_CHARS);
    timepanel->SetBackgroundColour("white");
    auto* box = new wxBoxSizer(wxVERTICAL);
    auto* top = new wxBoxSizer(wxHORIZONTAL);
    top->Add(new wxStaticText(timepanel, -1, "Screen Selection."), 0, program::row_flags, program::row_border);
    info2 = make_screen_list(timepanel, 1);
    top->Add(info2, 1, program::row_flags, program::row_border);
    auto* exit_button = new wxButton(timepanel, -1, "Exit!");
    bind_exit(exit_button);
    top->Add(exit_button, 1, program::row_flags, program::row_border);
    box->Add(top);
    timepanel->SetSizer(box);
    timer2.SetOwner(this);
}

void Mywin::addclock(wxCommandEvent&) {
    timepanel->Hide();
}
