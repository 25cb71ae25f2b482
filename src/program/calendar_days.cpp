// The years list re-centred on a year, and the days list recounted for the year and month in
// force.
#include <algorithm>
#include <charconv>
#include <mutex>
#include <utility>
#include <vector>

#include "dalvo/day_events.hpp"
#include "program/calendar_rows.hpp"
#include "program/list_refill.hpp"
#include "program/mywin.hpp"

namespace {

constexpr int first_year = 1;
constexpr int last_year = 9999;

std::optional<int> whole_number(const std::string& text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// The year and month focused in the years and months lists, when both read as such.
std::optional<std::pair<int, int>> focused_year_and_month(const platform::report_list& years,
                                                          const platform::report_list& months) {
    const std::optional<int> year = whole_number(program::utf8(years.GetItemText(years.GetFocusedItem())));
    if (!year || *year < first_year || *year > last_year) return std::nullopt;
    const std::string name = program::utf8(months.GetItemText(months.GetFocusedItem()));
    const auto found = std::find(persk::months.begin(), persk::months.end(), name);
    if (found == persk::months.end()) return std::nullopt;
    return std::pair{*year, static_cast<int>(found - persk::months.begin()) + 1};
}

// The note lines of each day of the month, read under the notes' lock.
std::vector<int> note_counts(int year, int month, int length) {
    std::vector<int> counts(static_cast<std::size_t>(length) + 1, 0);
    std::lock_guard lock(persk::state_mutex);
    for (int d = 1; d <= length; ++d) {
        const auto found = persk::notes.find(program::calendar::day_key(year, month, d));
        if (found != persk::notes.end()) counts[static_cast<std::size_t>(d)] = static_cast<int>(found->second.size());
    }
    return counts;
}

}  // namespace

void Mywin::changeyear_to(const std::string& year_text) {
    if (persk::ah == 1) return;
    const std::optional<int> chosen = whole_number(year_text);
    if (!chosen || *chosen < first_year || *chosen > last_year) return;
    // The nine years stay within the calendar's years 1 to 9999; at either end the chosen year
    // is focused where it stands.
    const int centre = std::clamp(*chosen, first_year + 4, last_year - 4);
    years->ClearAll();
    years->InsertColumn(0, "Years.");
    for (int row = 0; row < 9; ++row) years->InsertItem(row, std::to_string(centre - 4 + row));
    // Cleared again however the refill ends, or the years list would never re-centre again.
    struct clear_ah {
        ~clear_ah() { persk::ah = 0; }
    } clear_when_done;
    persk::ah = 1;
    const long row = *chosen - (centre - 4);
    years->Focus(row);
    years->Select(row);
    Refresh();
    update_days(0);
}

void Mywin::update_days(platform::list_event& event) {
    event.Skip();
    update_days(0);
}

void Mywin::update_days(int) {
    if (!days) return;  // asked before the Calendar screen is built
    const long focused = days->GetFocusedItem();
    long kept = focused;
    if (focused < 0) kept = read_clock().day - 1;
    const auto in_force = focused_year_and_month(*years, *months);
    if (!in_force) return;
    const auto [shown_year, shown_month] = *in_force;
    const int length = program::calendar::days_in_month(shown_year, shown_month);
    const std::vector<int> notes = note_counts(shown_year, shown_month, length);
    const std::vector<int> events = dalvo::count_events_month(shown_year, shown_month);

    std::vector<std::string> rows;
    int weekday = program::calendar::weekday_of_first(shown_year, shown_month);
    for (int d = 1; d <= length; ++d) {
        const auto at = static_cast<std::size_t>(d);
        rows.push_back(program::calendar::day_row(weekday, d, events[at - 1], notes[at]));
        weekday = (weekday + 1) % 7;
    }
    if (days->GetColumnCount() == 0) {
        days->InsertColumn(0, "Days.");
    } else if (days->GetColumnHeading(0) != "Days.") {
        days->SetColumnHeading(0, "Days.");
    }
    // The focused day stays where it is (its counts may change); with none, today.
    program::refill(*days, std::move(rows), focused >= 0, kept);
    Refresh();
}
