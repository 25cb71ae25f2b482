// The texts of the Calendar screen's rows, and what the day view reads back from them.
#pragma once

#include <optional>
#include <string>

namespace program::calendar {

// The notes' day key: "2021:3:7", no leading zeros.
std::string day_key(int year, int month, int day);

// "Tuesday 22nd; 1 event and 1 notes": the weekday name (Monday 0), the ordinal day, the events
// ("event" for exactly one) and the note lines (" notes" whatever their number).
std::string day_row(int weekday, int day, int events, int notes);

// The day of the month of a day row: its second word without the ordinal ending and the
// semicolon. Empty when the row does not read so.
std::optional<int> day_of_row(const std::string& row);

// Days of the month in the Gregorian calendar, and the weekday of its 1st (Monday 0).
int days_in_month(int year, int month);
int weekday_of_first(int year, int month);

}  // namespace program::calendar
