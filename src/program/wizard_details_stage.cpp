// The wizard's second stage: category, repetition, alarm type, reminders, description and the
// external calendars to add the event to. Every visit starts from the same defaults.
#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include <wx/checkbox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "dalvo/ordering.hpp"
#include "platform/accessible.hpp"
#include "program/mywin.hpp"
#include "program/screen_layout.hpp"

namespace {

const char* const calendars_heading = "External Calendars to add this event to.";

void add_label(wxWindow* panel, wxBoxSizer* row, const char* text) {
    row->Add(new wxStaticText(panel, wxID_ANY, text), 0, program::row_flags, program::row_border);
}

platform::report_list* add_list(wxWindow* panel, wxBoxSizer* row, const char* heading,
                                const std::vector<std::string>& rows) {
    auto* list = new platform::report_list(panel, wxID_ANY, 0);
    row->Add(list, 1, program::row_flags, program::row_border);
    list->InsertColumn(0, heading);
    list->SetName(heading);
    for (const std::string& text : rows) list->InsertItem(list->GetItemCount(), program::wx(text));
    // Row 0 starts focused and selected, so finish_event finds a choice even in a list the user
    // never touched.
    list->Focus(0);
    list->Select(0);
    return list;
}

wxCheckBox* add_check_box(wxWindow* panel, wxBoxSizer* row, const char* label) {
    auto* box = new wxCheckBox(panel, wxID_ANY, label);
    platform::set_accessible_name(box, label);
    row->Add(box, 1, program::row_flags, program::row_border);
    return box;
}

// Returns a copy made under the lock, so callers can walk the calendars without holding
// state_mutex.
persk::calendar_choice chosen_calendars() {
    std::lock_guard lock(persk::state_mutex);
    return persk::calendars;
}

bool contains(const std::vector<std::string>& list, const std::string& entry) {
    return std::find(list.begin(), list.end(), entry) != list.end();
}

// The calendar of a row "<account> <calendar> <state>": the account and state words cut off,
// then the spaces at both ends.
std::string calendar_of_row(const std::string& row) {
    // For "google Team Plans unselected", 28 characters long, the spaces found are at 6 and 17, so
    // front is 6 and back is 10. The 12 characters between are " Team Plans ", trimmed below to
    // "Team Plans"; spaces inside the calendar's text survive.
    const size_t first_space = row.find(' ');
    const size_t last_space = row.rfind(' ');
    const size_t front = first_space == std::string::npos ? row.size() : first_space;
    const size_t back = last_space == std::string::npos ? row.size() : row.size() - last_space - 1;
    // Without a space in the row, front and back are each the whole size; the test then yields an
    // empty text before the unsigned subtraction could wrap.
    std::string calendar = front + back >= row.size() ? std::string() : row.substr(front, row.size() - front - back);
    const size_t start = calendar.find_first_not_of(' ');
    if (start == std::string::npos) return {};
    return calendar.substr(start, calendar.find_last_not_of(' ') - start + 1);
}

}  // namespace

// Builds the controls into p2, which new_event has already created, and returns the row where
// new_event puts the two buttons. finish_event later reads the choices straight from these
// controls and from fcals.
wxBoxSizer* Mywin::build_details_stage(wxBoxSizer* column) {
    std::vector<std::string> categories = dalvo::get_cat();
    if (!contains(categories, "Uncategorised.")) categories.push_back("Uncategorised.");
    // finish_event takes this exact text as a request to prompt for a category, so both places
    // must agree.
    categories.push_back("New...");

    // Three rows, to stay within a window of 1024 pixels: the three lists; the reminders (one
    // above the other) and the description; the external calendars and the buttons. The
    // controls are made in the order they are read and reached with Tab.
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    auto* middle = new wxBoxSizer(wxHORIZONTAL);
    auto* reminders = new wxBoxSizer(wxVERTICAL);
    auto* last = new wxBoxSizer(wxHORIZONTAL);
    column->Add(row, 0, 0, 0);
    column->Add(middle, 0, 0, 0);
    column->Add(last, 0, 0, 0);
    middle->Add(reminders, 1, wxEXPAND, 0);

    add_label(p2, row, "Categories.");
    yrs2 = add_list(p2, row, "Category.", categories);
    add_label(p2, row, "Repeats.");
    reps = add_list(p2, row, "Repeat.", persk::slist);
    add_label(p2, row, "alarm type.");
    ala = add_list(p2, row, "Alarm type.", {"None.", "Single.", "Repetitive.", "Never."});

    // finish_event passes the three ticks on in this order: 15 minutes, an hour, a day.
    rm1 = add_check_box(p2, reminders, "Remind you 15 minutes before the event?");
    rm2 = add_check_box(p2, reminders, "Remind you an hour before the event?");
    rm3 = add_check_box(p2, reminders, "Remind you a day before the event?");

    add_label(p2, middle, "Please enter the event description.");
    // wxTE_PROCESS_ENTER makes the field send wxEVT_TEXT_ENTER; in this stage next_event_screen
    // then finishes the event, as the finish button does.
    t1 = new wxTextCtrl(p2, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, wxTE_PROCESS_ENTER);
    platform::set_accessible_name(t1, "Please enter the event's description.");
    t1->Bind(wxEVT_TEXT_ENTER, &Mywin::next_event_screen, this);
    middle->Add(t1, 1, program::row_flags, program::row_border);

    // Nothing marked on an earlier visit survives: every row starts "unselected".
    fcals = {};
    const persk::calendar_choice calendars = chosen_calendars();
    // Stays null when neither account has a calendar; fcals then stays empty and finish_event asks
    // for no cloud copies.
    alac = nullptr;
    if (!calendars.outlook.second.empty() || !calendars.google.second.empty()) {
        add_label(p2, last, "External Calendars to add this too.");
        alac = new platform::report_list(p2, wxID_ANY, 0);
        last->Add(alac, 1, program::row_flags, program::row_border);
        alac->InsertColumn(0, calendars_heading);
        alac->SetName(calendars_heading);
        fill_calendar_rows();
        alac->Focus(0);
        alac->Select(0);
        alac->Bind(platform::LIST_ROW_ACTIVATED, &Mywin::mirror, this);
    }
    return last;
}

// Adds one row per calendar, Google first, with the state word taken from fcals. calendar_of_row
// cuts at the first and last space, so the account and state must each stay a single word.
void Mywin::fill_calendar_rows() {
    const persk::calendar_choice calendars = chosen_calendars();
    const auto add_rows = [this](const char* account, const std::vector<std::string>& entries) {
        for (const std::string& entry : entries) {
            const char* state = contains(fcals, entry) ? "selected" : "unselected";
            alac->InsertItem(alac->GetItemCount(), program::wx(std::string(account) + " " + entry + " " + state));
        }
    };
    add_rows("google", calendars.google.second);
    add_rows("microsoft", calendars.outlook.second);
}

// Toggles the activated calendar in fcals and rebuilds the list from it. With fcals empty,
// activating "google Team unselected" adds "Team" and the row comes back as "google Team
// selected"; activating it again erases the entry.
void Mywin::mirror(platform::list_event& event) {
    const long position = event.GetIndex();
    const std::string calendar = calendar_of_row(program::text_of(event));
    const auto marked = std::find(fcals.begin(), fcals.end(), calendar);
    if (marked != fcals.end()) {
        fcals.erase(marked);
    } else {
        fcals.push_back(calendar);
    }
    alac->ClearAll();
    alac->InsertColumn(0, calendars_heading);
    fill_calendar_rows();
    Refresh();
    // Row order does not depend on the marks, so the saved position returns to the same calendar
    // while the calendars are unchanged.
    alac->Focus(position);
    alac->Select(position);
}
