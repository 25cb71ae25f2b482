#pragma once

#include <date/date.h>

#include "platform/timezones.hpp"

namespace test_support {

// A reading of the local clock at the given moment, with the weekday that date has.
inline platform::tz::local_time local_time_at(int year, int month, int day, int hour, int minute, int second = 0,
                                              int microsecond = 0) {
    const date::year_month_day ymd{date::year{year}, date::month{static_cast<unsigned>(month)},
                                   date::day{static_cast<unsigned>(day)}};
    platform::tz::local_time t;
    t.year = year;
    t.month = month;
    t.day = day;
    t.hour = hour;
    t.minute = minute;
    t.second = second;
    t.microsecond = microsecond;
    if (ymd.ok()) t.weekday = static_cast<int>(date::weekday{date::sys_days{ymd}}.iso_encoding()) - 1;
    return t;
}

}  // namespace test_support
