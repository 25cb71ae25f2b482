// The Calendar screen: years, months and days side by side, import, export and exit; Space in
// any of the three lists goes to today.
#include <wx/stattext.h>

#include "dalvo/dates.hpp"

#include "program/mywin.hpp"
#include "program/screen_layout.hpp"

namespace {

// A calendar list: one column, its heading and accessible name given.
platform::report_list* calendar_list(wxWindow* panel, const char* heading, const char* name) {
    auto* list = new platform::report_list(panel, -1, 0, name);
    list->InsertColumn(0, heading);
    return list;
}

}  // namespace

void Mywin::setup_calendar() {
    calendarpanel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxWANTS_CHARS);
    calendarpanel->SetBackgroundColour("white");
    auto* box = new wxBoxSizer(wxVERTICAL);
    auto* first = new wxBoxSizer(wxHORIZONTAL);
    auto* second = new wxBoxSizer(wxHORIZONTAL);

    first->Add(new wxStaticText(calendarpanel, -1, "Screen Selection."), 0, program::row_flags, program::row_border);
    info3 = make_screen_list(calendarpanel, 2);
    first->Add(info3, 1, program::row_flags, program::row_border);

    second->Add(new wxStaticText(calendarpanel, -1, "Years."), 0, program::row_flags, program::row_border);
    years = calendar_list(calendarpanel, "Years.", "Years.");
    second->Add(years, 1, program::row_flags, program::row_border);

    const platform::tz::local_time now = read_clock();

    second->Add(new wxStaticText(calendarpanel, -1, "Months."), 0, program::row_flags, program::row_border);
    months = calendar_list(calendarpanel, "months.", "months.");
    for (std::size_t row = 0; row < persk::months.size(); ++row)
        months->InsertItem(static_cast<long>(row), program::wx(persk::months[row]));
    months->Focus(now.month - 1);
    months->Select(now.month - 1);
    second->Add(months, 1, program::row_flags, program::row_border);

    second->Add(new wxStaticText(calendarpanel, -1, "Days."), 0, program::row_flags, program::row_border);
    days = calendar_list(calendarpanel, "days.", "days.");
    second->Add(days, 1, program::row_flags, program::row_border);

    // Both handlers of the years list pass the event on, so each runs whichever comes first.
    years->Bind(platform::LIST_ROW_SELECTED, [this](platform::list_event& event) { update_days(event); });
    months->Bind(platform::LIST_ROW_SELECTED, [this](platform::list_event& event) { update_days(event); });
    changeyear(persk::fake_event(std::to_string(now.year)));

    years->Bind(platform::LIST_ROW_SELECTED, [this](platform::list_event& event) {
        event.Skip();
        changeyear(event);
    });
    days->Bind(platform::LIST_ROW_ACTIVATED, [this](platform::list_event& event) { view_events(event); });
    for (platform::report_list* list : {years, months, days}) list->Bind(platform::LIST_KEY_DOWN, &Mywin::cpress, this);

    auto* import_button = new wxButton(calendarpanel, -1, "Import ICS.");
    import_button->Bind(wxEVT_BUTTON, &Mywin::importics, this);
    first->Add(import_button, 1, program::row_flags, program::row_border);
    auto* export_button = new wxButton(calendarpanel, -1, "Export to ICS.");
    export_button->Bind(wxEVT_BUTTON, &Mywin::exportics, this);
    first->Add(export_button, 1, program::row_flags, program::row_border);
    auto* exit_button = new wxButton(calendarpanel, -1, "Exit!");
    bind_exit(exit_button);
    first->Add(exit_button, 1, program::row_flags, program::row_border);

    box->Add(first);
    box->Add(second);
    calendarpanel->SetSizer(box);
}

void Mywin::cpress(platform::list_event& event) {
    if (event.GetKeyCode() != WXK_SPACE) {
        event.Skip();
        return;
    }
    // Space is kept from the list: it would toggle the row's selection there.
    const platform::tz::local_time today = read_clock();
    months->Focus(today.month - 1);
    months->Select(today.month - 1);
    // The selection raises the refill only when the row was not selected already.
    update_days(0);
    days->Focus(today.day - 1);
    days->Select(today.day - 1);
    changeyear(persk::fake_event(std::to_string(today.year)));
    // On 29 February the days list may have shown a common year's February, without the 29th.
    days->Focus(today.day - 1);
    days->Select(today.day - 1);
    // Where the lists went, also when the focused row stayed where it was (this month's row in
    // another year): a screen reader says nothing of a row that did not change.
    if (auto* list = dynamic_cast<platform::report_list*>(event.GetEventObject()))
        list->Announce(program::wx("Today: " + dalvo::date_text(today.year, today.month, today.day) + "."));
}
