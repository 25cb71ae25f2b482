// Calendar arithmetic shared by the record builder, the upkeep and the orderings.
#pragma once

#include <string>

#include "platform/timezones.hpp"

namespace dalvo {

// Days of the month (Gregorian; February has 29 in a leap year). `month` is 1 to 12.
int month_length(int year, int month);
bool is_valid_date(int year, int month, int day);
// Also the time of day: hour 0 to 23, minute 0 to 59.
bool is_valid_date_time(int year, int month, int day, int hour, int minute);
// Throws std::out_of_range when the five fields are no calendar date and time.
void check_date_time(int year, int month, int day, int hour, int minute);

// "Friday, March 1st, 2024". Throws std::out_of_range for a date that does not exist.
std::string date_text(int year, int month, int day);

// A wall-clock reading as microseconds since 1970-01-01 00:00 of the same clock, without any zone.
long long wall_microseconds(int year, int month, int day, int hour, int minute, int second = 0,
                            int microsecond = 0);
long long wall_microseconds(const platform::tz::local_time& reading);

}  // namespace dalvo
