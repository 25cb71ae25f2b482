// The Calendar screen.
#include <wx/stattext.h>

#include "program/mywin.hpp"
#include "program/screen_layout.hpp"

void Mywin::setup_calendar() {
    calendarpanel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxWANTS_CHARS);
    calendarpanel->SetBackgroundColour("white");
    auto* box = new wxBoxSizer(wxVERTICAL);
    auto* first = new wxBoxSizer(wxHORIZONTAL);
    first->Add(new wxStaticText(calendarpanel, -1, "Screen Selection."), 0, program::row_flags, program::row_border);
    info3 = make_screen_list(calendarpanel, 2);
    first->Add(info3, 1, program::row_flags, program::row_border);
    auto* exit_button = new wxButton(calendarpanel, -1, "Exit!");
    bind_exit(exit_button);
    first->Add(exit_button, 1, program::row_flags, program::row_border);
    box->Add(first);
    calendarpanel->SetSizer(box);
}

void Mywin::update_days(int) {}
