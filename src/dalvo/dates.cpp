/*
 * Checks calendar dates and turns them into display text or a linear microsecond count, with the
 * date library supplying leap years, weekdays and day numbers. The text path throws on a date that
 * does not exist, while the microsecond path checks nothing, so its callers must pass real fields.
 */
#include "dalvo/dates.hpp"

#include <stdexcept>

#include <date/date.h>

#include "dalvo/texts.hpp"
#include "persk/persk.hpp"

namespace dalvo {

namespace {

// The years a date may have, as the calendar of every other part of the program allows.
constexpr int first_year = 1;
constexpr int last_year = 9999;

// Does not check its fields: a negative month or day would wrap in the casts.
date::year_month_day civil(int year, int month, int day) {
    return date::year{year} / date::month{static_cast<unsigned>(month)} / date::day{static_cast<unsigned>(day)};
}

}  // namespace

int month_length(int year, int month) {
    static const int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) throw std::out_of_range("no month " + std::to_string(month));
    if (month == 2 && date::year{year}.is_leap()) return 29;
    return lengths[month - 1];
}

bool is_valid_date(int year, int month, int day) {
    // The month is tested before month_length, which throws outside 1 to 12, so a bad month gives
    // false here.
    return year >= first_year && year <= last_year && month >= 1 && month <= 12 && day >= 1 &&
           day <= month_length(year, month);
}

bool is_valid_date_time(int year, int month, int day, int hour, int minute) {
    return is_valid_date(year, month, day) && hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59;
}

void check_date_time(int year, int month, int day, int hour, int minute) {
    if (!is_valid_date_time(year, month, day, hour, minute))
        throw std::out_of_range("no such date and time: " + std::to_string(year) + "-" + std::to_string(month) +
                                "-" + std::to_string(day) + " " + std::to_string(hour) + ":" +
                                std::to_string(minute));
}

std::string date_text(int year, int month, int day) {
    if (!is_valid_date(year, month, day))
        throw std::out_of_range("no such date: " + std::to_string(year) + "-" + std::to_string(month) + "-" +
                                std::to_string(day));
    const date::weekday weekday{date::sys_days{civil(year, month, day)}};
    // c_encoding counts from Sunday as 0, but the names are indexed from Monday: Friday's 5
    // becomes 11 % 7 = 4, and Sunday's 0 becomes 6.
    const unsigned monday_first = (weekday.c_encoding() + 6) % 7;
    return persk::days[monday_first] + ", " + persk::months[static_cast<std::size_t>(month - 1)] + " " +
           ordinal(day) + ", " + std::to_string(year);
}

long long wall_microseconds(int year, int month, int day, int hour, int minute, int second, int microsecond) {
    const long long days = date::sys_days{civil(year, month, day)}.time_since_epoch().count();
    // The long long day count keeps the whole sum in 64 bits. 1970-01-02 01:00 gives 25 hours,
    // 90000 seconds, then 90000000000; readings before 1970 come out negative.
    return (((days * 24 + hour) * 60 + minute) * 60 + second) * 1'000'000LL + microsecond;
}

long long wall_microseconds(const platform::tz::local_time& reading) {
    return wall_microseconds(reading.year, reading.month, reading.day, reading.hour, reading.minute, reading.second,
                             reading.microsecond);
}

}  // namespace dalvo
