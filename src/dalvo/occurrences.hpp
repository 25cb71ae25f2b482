// On which days a repeating event occurs, counted from its stored start.
#pragma once

#include "persk/types.hpp"

namespace dalvo {

// A day as a whole number: days since 1 January 1970 (earlier days are negative).
long long day_number(int year, int month, int day);

namespace occurrence_detail {

constexpr long long day_minutes = 1440;

// A record's start and steps, as the walk over its occurrences needs them.
struct walk {
    long long start;   // minutes since 1970 on the wall clock (no zone)
    long long months;  // the step of years and months, in months
    long long span;    // the step of days, hours and minutes, in minutes
    long long month_index;  // year * 12 + month - 1 of the start
    int day;           // the start's day of the month
    int time;          // the start's minute of the day
};

// False for a record whose start is no calendar date and time.
bool begin(const persk::event_record& record, walk& out);
// The first occurrence at or after the minute `at`; -1 when there is none before the calendar's
// years end.
long long first_at_or_after(const walk& w, long long at);

inline long long floor_div(long long a, long long b) {
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

}  // namespace occurrence_detail

// The occurrences of a record are its stored start, then one every step after it: the steps of
// days, hours and minutes together are one span of time; the steps of years and months move the
// date to the same day of the month that many months on (a month without that day has no
// occurrence then), with the span added on top. A step that is not above 0 counts as none.
//
// Calls `on_day(i)` once for each day `first + i` (i from 0 to count - 1) that holds an occurrence
// no later than `limit` minutes into that day (1439: any time of the day). A record whose start is
// no calendar date and time occurs nowhere. Each day costs a step or two, however short the span.
template <class OnDay>
void occurrence_days(const persk::event_record& record, long long first, int count, int limit, OnDay&& on_day) {
    using namespace occurrence_detail;
    walk w;
    if (count <= 0 || !begin(record, w)) return;
    const long long last = first + count - 1;
    long long at = first_at_or_after(w, first * day_minutes);
    while (at >= 0) {
        const long long day = floor_div(at, day_minutes);
        if (day > last) return;
        if (at - day * day_minutes <= limit) on_day(static_cast<int>(day - first));
        if (w.months == 0 && w.span == 0) return;
        // Occurrences less than a day apart fall on every later day.
        if (w.months == 0 && w.span < day_minutes && limit >= day_minutes - 1) {
            for (long long later = day + 1; later <= last; ++later) on_day(static_cast<int>(later - first));
            return;
        }
        at = first_at_or_after(w, (day + 1) * day_minutes);
    }
}

}  // namespace dalvo
