// The Settings screen.
#include <wx/stattext.h>

#include "program/mywin.hpp"
#include "program/screen_layout.hpp"

void Mywin::setup_settings() {
    settingspanel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxWANTS_CHARS);
    settingspanel->SetBackgroundColour("white");
    auto* box = new wxBoxSizer(wxVERTICAL);
    auto* row1 = new wxBoxSizer(wxHORIZONTAL);
    auto* row4 = new wxBoxSizer(wxHORIZONTAL);
    row1->Add(new wxStaticText(settingspanel, -1, "Screen Selection."), 0, program::row_flags, program::row_border);
    info5 = make_screen_list(settingspanel, 4);
    row1->Add(info5, 1, program::row_flags, program::row_border);
    auto* exit_button = new wxButton(settingspanel, -1, "Exit!");
    bind_exit(exit_button);
    row4->Add(exit_button, 1, program::row_flags, program::row_border);
    // The "Exit!" row stands above the others.
    box->Add(row4);
    box->Add(row1);
    settingspanel->SetSizer(box);
}
