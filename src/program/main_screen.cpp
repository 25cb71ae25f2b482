// The Main Screen: time, date and sync status, the screen list, Resync, Hide and Exit.
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "platform/accessible.hpp"
#include "platform/display_field.hpp"
#include "program/mywin.hpp"
#include "program/screen_layout.hpp"

namespace {

const int left_row = program::row_flags;
const int right_row = program::row_flags;
const int centre_row = program::row_flags;

}  // namespace

void Mywin::setup_main() {
    mainpanel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxWANTS_CHARS);
    mainpanel->SetBackgroundStyle(wxBG_STYLE_SYSTEM);
    mainpanel->SetBackgroundColour("white");
    auto* box = new wxBoxSizer(wxVERTICAL);
    auto* top = new wxBoxSizer(wxHORIZONTAL);
    auto* time_row = new wxBoxSizer(wxHORIZONTAL);
    auto* date_row = new wxBoxSizer(wxHORIZONTAL);

    top->Add(new wxStaticText(mainpanel, -1, "Screen Selection."), 0, left_row, 5);
    info1 = make_screen_list(mainpanel, 0);
    top->Add(info1, 1, left_row, 5);

    // The tick writes the three fields every second while they are in sight; out of sight their
    // texts are worked out as they show again (live_field).
    time_row->Add(new wxStaticText(mainpanel, -1, "Time."), 0, centre_row, 5);
    clock = new platform::live_field(mainpanel);
    platform::set_accessible_name(clock, "Time.");
    clock->Bind(wxEVT_SET_FOCUS, &Mywin::clockfocus, this);
    clock->Bind(wxEVT_KILL_FOCUS, &Mywin::clockend, this);
    time_row->Add(clock, 1, centre_row, 5);

    date_row->Add(new wxStaticText(mainpanel, -1, "Date."), 0, centre_row, 5);
    date = new platform::live_field(mainpanel);
    platform::set_accessible_name(date, "Date.");
    date->Bind(wxEVT_SET_FOCUS, &Mywin::datefocus, this);
    date->Bind(wxEVT_KILL_FOCUS, &Mywin::dateend, this);
    date_row->Add(date, 1, centre_row, 5);

    top->Add(new wxStaticText(mainpanel, -1, "Status."), 0, right_row, 5);
    status = new platform::live_field(mainpanel);
    platform::set_accessible_name(status, "Status.");
    status->Bind(wxEVT_SET_FOCUS, &Mywin::statusfocus, this);
    status->Bind(wxEVT_KILL_FOCUS, &Mywin::statusend, this);
    top->Add(status, 1, right_row, 5);
    for (platform::live_field* field : {clock, date, status}) {
        field->when_shown([this] {
            try {
                write_main_fields(read_clock(), read_epoch());
            } catch (const std::exception&) {
                // as a failed pass: the fields keep what they show
            }
        });
    }

    auto* resync_button = new wxButton(mainpanel, -1, "Resync.");
    resync_button->Bind(wxEVT_BUTTON, &Mywin::resync, this);
    top->Add(resync_button, 1, right_row, 5);
    auto* hide_button = new wxButton(mainpanel, -1, "Hide Window.");
    hide_button->Bind(wxEVT_BUTTON, &Mywin::hidew, this);
    top->Add(hide_button, 1, right_row, 5);
    auto* exit_button = new wxButton(mainpanel, -1, "Exit!");
    bind_exit(exit_button);
    top->Add(exit_button, 1, right_row, 5);

    box->Add(top);
    box->Add(time_row);
    box->Add(date_row);
    mainpanel->SetSizer(box);
    // Out of sight, and out of the window's layout, until a switch shows it, as every screen is:
    // shown before that, it would keep its first tiny size and squeeze its controls.
    mainpanel->Hide();

    timer.on_time([this] { handle_time(); });
    // The idle pass is for the windows shown; a hidden window takes its own as it shows again.
    timer.idle_after([this] { return IsShown(); });
    start_tick_timer();
}

void Mywin::resync(wxCommandEvent&) {
    persk::sync_time = 0;
    {
        std::lock_guard lock(persk::state_mutex);
        persk::lms.reset();
    }
    status->SetFocus();
}

void Mywin::hidew(wxCommandEvent&) {
    hide_window();
}

// The three display fields refuse typing while they have the focus; the tick still writes them.
// The focus event is not passed on.
void Mywin::clockfocus(wxFocusEvent&) {
    clock->SetEditable(false);
}
void Mywin::clockend(wxFocusEvent&) {
    clock->SetEditable(true);
}
void Mywin::datefocus(wxFocusEvent&) {
    date->SetEditable(false);
}
void Mywin::dateend(wxFocusEvent&) {
    date->SetEditable(true);
}
void Mywin::statusfocus(wxFocusEvent&) {
    status->SetEditable(false);
}
void Mywin::statusend(wxFocusEvent&) {
    status->SetEditable(true);
}
