// The day view: the events and notes of the day chosen in the Calendar screen's lists.
#include <algorithm>
#include <charconv>
#include <mutex>
#include <utility>

#include "dalvo/day_events.hpp"
#include "program/calendar_rows.hpp"
#include "program/mywin.hpp"
#include "program/screen_layout.hpp"

namespace {

struct open_day {
    int year, month, day;
};

// The day named by the focused rows of the years, months and days lists, when all three read.
std::optional<open_day> focused_day(const platform::report_list& years, const platform::report_list& months,
                                    const platform::report_list& days) {
    const std::string year_text = program::utf8(years.GetItemText(years.GetFocusedItem()));
    int year = 0;
    const auto [end, error] = std::from_chars(year_text.data(), year_text.data() + year_text.size(), year);
    if (year_text.empty() || error != std::errc() || end != year_text.data() + year_text.size()) return std::nullopt;
    const std::string month_name = program::utf8(months.GetItemText(months.GetFocusedItem()));
    const auto found = std::find(persk::months.begin(), persk::months.end(), month_name);
    if (found == persk::months.end()) return std::nullopt;
    const std::optional<int> day = program::calendar::day_of_row(program::utf8(days.GetItemText(days.GetFocusedItem())));
    if (!day) return std::nullopt;
    return open_day{year, static_cast<int>(found - persk::months.begin()) + 1, *day};
}

}  // namespace

void Mywin::view_events(int) {
    const std::optional<open_day> chosen = focused_day(*years, *months, *days);
    if (!chosen) return;
    std::vector<std::string> lines = dalvo::get_events_day(chosen->year, chosen->month, chosen->day);
    year = chosen->year;
    month = chosen->month;
    day = chosen->day;
    {
        std::lock_guard lock(persk::state_mutex);
        const auto found = persk::notes.find(program::calendar::day_key(year, month, day));
        if (found != persk::notes.end()) {
            int n = 0;
            for (const std::string& note : found->second) lines.push_back("Note " + std::to_string(++n) + ": " + note);
        }
    }
    // An earlier day view or notes editor (or any other sub-screen) is never left behind.
    close_subscreens();
    calendarpanel->Hide();

    apanel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxWANTS_CHARS);
    apanel->SetBackgroundColour("white");
    a = new platform::report_list(apanel, -1, 0, "Events.");
    a->InsertColumn(0, "Events.");
    // In one step: a day may hold tens of thousands of events.
    a->ReplaceAllItems(std::move(lines));
    if (a->GetItemCount() > 0) {
        a->Focus(0);
        a->Select(0);
    }
    a->Bind(platform::LIST_ROW_ACTIVATED, [this](platform::list_event& event) { closea(event); });
    auto* notes_button = new wxButton(apanel, -1, "Manage Notes.");
    notes_button->Bind(wxEVT_BUTTON, &Mywin::managenotes, this);
    auto* close_button = new wxButton(apanel, -1, "Close.");
    close_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent& event) { closea(event); });

    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(a, 1, program::row_flags, program::row_border);
    row->Add(notes_button, 1, program::row_flags, program::row_border);
    row->Add(close_button, 1, program::row_flags, program::row_border);
    auto* box = new wxBoxSizer(wxVERTICAL);
    box->Add(row);
    apanel->SetSizer(box);
    present_subscreen(apanel, a);
}

void Mywin::close_day_panel() {
    if (!apanel) return;
    store_typed_notes(false);
    // The panel holds the control whose event is being handled: it goes out of sight now and
    // is deleted once that event is over.
    retire_subscreen(apanel);
    apanel = nullptr;
    a = nullptr;
    t41 = nullptr;
}

void Mywin::closea(platform::list_event&) {
    wxCommandEvent unused;
    closea(unused);
}

void Mywin::closea(wxCommandEvent&) {
    persk::which.reset();
    close_day_panel();
    update_days(0);
    changescreen(persk::fake_event("Calendar."));
}
