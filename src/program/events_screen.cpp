// The Events screen.
#include <wx/stattext.h>

#include "program/mywin.hpp"
#include "program/screen_layout.hpp"

void Mywin::setup_events() {
    eventspanel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxWANTS_CHARS);
    eventspanel->SetBackgroundColour("white");
    auto* box = new wxBoxSizer(wxVERTICAL);
    auto* first = new wxBoxSizer(wxHORIZONTAL);
    first->Add(new wxStaticText(eventspanel, -1, "Screen Selection."), 0, program::row_flags, program::row_border);
    info4 = make_screen_list(eventspanel, 3);
    first->Add(info4, 1, program::row_flags, program::row_border);
    auto* exit_button = new wxButton(eventspanel, -1, "Exit!");
    bind_exit(exit_button);
    first->Add(exit_button, 1, program::row_flags, program::row_border);
    box->Add(first);
    eventspanel->SetSizer(box);
}

std::string Mywin::focused_view() {
    return {};
}

void Mywin::change_view(const std::string&) {}

void Mywin::fill_events(int) {}
