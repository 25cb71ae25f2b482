/*
 * Computes the next occurrence of a repeating record by arithmetic instead of stepping from its
 * start. `begin` checks a record and condenses it into a `walk`, and `first_at_or_after` answers
 * each question from that walk alone, so questions may come in any order. `occurrence_days` in the
 * header uses the two to go from day to day.
 */
#include "dalvo/occurrences.hpp"

#include <climits>

#include <date/date.h>

#include "dalvo/dates.hpp"

namespace dalvo {

long long day_number(int year, int month, int day) {
    const date::year_month_day date{date::year{year}, date::month{static_cast<unsigned>(month)},
                                    date::day{static_cast<unsigned>(day)}};
    return date::sys_days{date}.time_since_epoch().count();
}

namespace occurrence_detail {

namespace {

// December 9999, which is 119999 when months are counted as year * 12 + month - 1.
constexpr long long last_month_index = 9999LL * 12 + 11;

long long positive(int step) {
    return step > 0 ? step : 0;
}

// Needs `b` above 0. For 7 and 3, `floor_div(-7, 3)` is -3, so the result is 3.
long long ceil_div(long long a, long long b) {
    return -floor_div(-a, b);
}

long long last_minute() {
    static const long long minute = (day_number(9999, 12, 31) + 1) * day_minutes - 1;
    return minute;
}

// Occurrence k of a walk by months, as if every month had the start's day: in step with the real
// occurrence wherever the month has that day, and growing with k, so it can be searched.
long long month_occurrence(const walk& w, long long k) {
    // For day 31 in a February of 28 days the result falls on 3 March: no real occurrence, but
    // still in order between its neighbours. Beyond December 9999 the largest value keeps that
    // order.
    const long long index = w.month_index + k * w.months;
    if (index > last_month_index) return LLONG_MAX;
    const int year = static_cast<int>(index / 12);
    const int month = static_cast<int>(index % 12) + 1;
    return (day_number(year, month, 1) + w.day - 1) * day_minutes + w.time + k * w.span;
}

bool month_has_day(const walk& w, long long k) {
    const long long index = w.month_index + k * w.months;
    return w.day <= month_length(static_cast<int>(index / 12), static_cast<int>(index % 12) + 1);
}

}  // namespace

bool begin(const persk::event_record& r, walk& out) {
    if (!is_valid_date_time(r.year, r.month, r.day, r.hour, r.minute)) return false;
    out.time = r.hour * 60 + r.minute;
    out.day = r.day;
    out.start = day_number(r.year, r.month, r.day) * day_minutes + out.time;
    out.month_index = r.year * 12LL + r.month - 1;
    // Negative steps count as 0. A repeat of 1 year and 2 months gives 14 months; 1 day, 2 hours
    // and 30 minutes give a span of 1590.
    out.months = positive(r.repeat[0]) * 12 + positive(r.repeat[1]);
    out.span = positive(r.repeat[2]) * day_minutes + positive(r.repeat[3]) * 60 + positive(r.repeat[4]);
    return true;
}

long long first_at_or_after(const walk& w, long long at) {
    if (w.start >= at) return w.start;
    if (w.months == 0) {
        if (w.span == 0) return -1;
        // With a start of 0, a span of 1000 and `at` 2500, three steps are needed and 3000 is
        // found.
        const long long found = w.start + ceil_div(at - w.start, w.span) * w.span;
        return found > last_minute() ? -1 : found;
    }
    // The first k at or after `at`: past the month of `at` every occurrence is later still.
    const long long at_day = floor_div(at, day_minutes);
    const date::year_month_day at_date{date::sys_days{date::days{at_day}}};
    const long long at_index = static_cast<int>(at_date.year()) * 12LL + static_cast<unsigned>(at_date.month()) - 1;
    long long low = 0;
    // For a start in January, a step of 5 months and `at` in March this gives 1, June, which is
    // surely late enough; the search needs such an upper end.
    long long high = ceil_div(at_index + 1 - w.month_index, w.months);
    while (low < high) {
        const long long middle = low + (high - low) / 2;
        if (month_occurrence(w, middle) >= at) {
            high = middle;
        } else {
            low = middle + 1;
        }
    }
    // The search may land on a month without the day. From 31 January, monthly, with `at` on 1
    // February, it finds k = 1, which is skipped, and 31 March is returned.
    for (long long k = low;; ++k) {
        const long long found = month_occurrence(w, k);
        if (found == LLONG_MAX || found > last_minute()) return -1;
        if (month_has_day(w, k)) return found;
    }
}

}  // namespace occurrence_detail

}  // namespace dalvo
