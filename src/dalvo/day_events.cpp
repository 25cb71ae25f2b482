#include "dalvo/day_events.hpp"

#include <algorithm>
#include <mutex>

#include "dalvo/dates.hpp"
#include "dalvo/occurrences.hpp"
#include "dalvo/repetition.hpp"
#include "dalvo/texts.hpp"
#include "persk/persk.hpp"

namespace dalvo {

namespace {

bool repeats(const persk::event_record& r) {
    return std::any_of(r.repeat.begin(), r.repeat.end(), [](int step) { return step > 0; });
}

// Whether the record occurs on the day up to the limit: a record without steps on its own day,
// a repeating one on each day one of its occurrences falls on (once, however many fall there).
bool listed_on(const persk::event_record& r, int year, int month, int day, int hour, int minute) {
    const int limit = hour * 60 + minute;
    if (!repeats(r)) {
        return r.year == year && r.month == month && r.day == day && r.hour * 60 + r.minute <= limit && r.hour >= 0 &&
               r.hour <= 23 && r.minute >= 0 && r.minute <= 59;
    }
    bool found = false;
    occurrence_days(r, day_number(year, month, day), 1, limit, [&](int) { found = true; });
    return found;
}

std::string day_line(const persk::event_record& r) {
    return r.datestr + ", at " + format_time(r.hour, r.minute, 0, false) + "; " + r.text + "; " + text_repeat(r.repeat);
}

}  // namespace

std::vector<std::string> get_events_day(int year, int month, int day, int hour, int minute) {
    std::vector<std::string> lines;
    {
        std::lock_guard lock(persk::events_mutex);
        for (const persk::event_record& record : persk::events) {
            if (listed_on(record, year, month, day, hour, minute)) lines.push_back(day_line(record));
        }
    }
    if (lines.empty()) lines.push_back("No events.");
    return lines;
}

int count_events(int year, int month, int day) {
    int count = 0;
    std::lock_guard lock(persk::events_mutex);
    for (const persk::event_record& record : persk::events) count += listed_on(record, year, month, day, 23, 59);
    return count;
}

std::vector<int> count_events_month(int year, int month) {
    const int length = month_length(year, month);
    std::vector<int> counts(static_cast<std::size_t>(length), 0);
    const long long first = day_number(year, month, 1);
    std::lock_guard lock(persk::events_mutex);
    for (const persk::event_record& record : persk::events) {
        if (!repeats(record)) {
            // Without steps a record can only fall on its own day.
            if (record.year == year && record.month == month && record.day >= 1 && record.day <= length &&
                listed_on(record, year, month, record.day, 23, 59))
                ++counts[static_cast<std::size_t>(record.day - 1)];
            continue;
        }
        occurrence_days(record, first, length, 1439, [&](int at) { ++counts[static_cast<std::size_t>(at)]; });
    }
    return counts;
}

}  // namespace dalvo
