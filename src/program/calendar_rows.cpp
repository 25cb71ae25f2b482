/*
 * Writes the day key and the day row, reads the day number back out of a row, and answers two
 * questions about a month through std::chrono. day_row and day_of_row depend on each other: the
 * reader expects the ordinal as the second word, so a change to the row's wording must keep it
 * there.
 */
#include "program/calendar_rows.hpp"

#include <chrono>
#include <charconv>
#include <vector>

#include "dalvo/texts.hpp"
#include "persk/persk.hpp"

namespace program::calendar {

std::string day_key(int year, int month, int day) {
    return std::to_string(year) + ":" + std::to_string(month) + ":" + std::to_string(day);
}

std::string day_row(int weekday, int day, int events, int notes) {
    return persk::days[static_cast<std::size_t>(weekday)] + " " + dalvo::ordinal(day) + "; " + std::to_string(events) +
           (events == 1 ? " event" : " events") + " and " + std::to_string(notes) + " notes";
}

std::optional<int> day_of_row(const std::string& row) {
    std::vector<std::string> pieces;
    std::size_t at = 0;
    for (;;) {
        const std::size_t space = row.find(' ', at);
        pieces.push_back(row.substr(at, space == std::string::npos ? std::string::npos : space - at));
        if (space == std::string::npos) break;
        at = space + 1;
    }
    // The three characters cut off are the ordinal ending and the semicolon: "22nd;" leaves "22".
    // A shorter word has no digit left to read.
    if (pieces.size() < 2 || pieces[1].size() <= 3) return std::nullopt;
    const std::string number = pieces[1].substr(0, pieces[1].size() - 3);
    int value = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    // from_chars stops quietly at the first character that is no digit, so "2x" counts as a number
    // only without the end check.
    if (error != std::errc() || end != number.data() + number.size()) return std::nullopt;
    return value;
}

namespace {

std::chrono::year_month first_of(int year, int month) {
    return std::chrono::year(year) / std::chrono::month(static_cast<unsigned>(month));
}

}  // namespace

int days_in_month(int year, int month) {
    const std::chrono::year_month_day_last last(first_of(year, month) / std::chrono::last);
    return static_cast<int>(static_cast<unsigned>(last.day()));
}

int weekday_of_first(int year, int month) {
    const std::chrono::weekday first{std::chrono::sys_days(first_of(year, month) / 1)};
    // A month starting on a Sunday, such as August 2021, gives 7 - 1 = 6.
    return static_cast<int>(first.iso_encoding()) - 1;  // ISO counts Monday 1 to Sunday 7
}

}  // namespace program::calendar
