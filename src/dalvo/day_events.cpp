#include "dalvo/day_events.hpp"

#include <algorithm>
#include <mutex>
#include <tuple>

#include "dalvo/dates.hpp"
#include "dalvo/fix_events.hpp"
#include "dalvo/repetition.hpp"
#include "dalvo/texts.hpp"
#include "persk/persk.hpp"

namespace dalvo {

namespace {

// How many lines a record gives on the queried day, up to the limit. Fields are compared as
// plain numbers, so a malformed record is simply not listed where it cannot fall.
int lines_of(const persk::event_record& r, int year, int month, int day, int hour, int minute) {
    if (std::tie(r.year, r.month, r.day, r.hour, r.minute) > std::tie(year, month, day, hour, minute)) return 0;
    if (r.month == month && r.year == year && r.day == day) return 1;
    const int queried[] = {year, month, day, hour, minute};
    const int own[] = {r.year, r.month, r.day, r.hour, r.minute};
    int lines = 0;
    for (std::size_t i = 0; i < 5; ++i)
        if (r.repeat[i] > 0 && difference(queried[i], own[i], r.repeat[i])) ++lines;
    return lines;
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
            const int count = lines_of(record, year, month, day, hour, minute);
            if (count == 0) continue;
            const std::string line = day_line(record);
            lines.insert(lines.end(), static_cast<std::size_t>(count), line);
        }
    }
    if (lines.empty()) lines.push_back("No events.");
    return lines;
}

int count_events(int year, int month, int day) {
    // A month of days scans the whole store once per day: fetching the two parts of a record that
    // the test reads (its start and its steps) a few records ahead keeps the scan from waiting on
    // memory once the store outgrows the caches.
    constexpr std::size_t ahead = 8;
    int count = 0;
    std::lock_guard lock(persk::events_mutex);
    const std::vector<persk::event_record>& events = persk::events;
    for (std::size_t i = 0; i < events.size(); ++i) {
        if (i + ahead < events.size()) {
            __builtin_prefetch(&events[i + ahead].year);
            __builtin_prefetch(&events[i + ahead].repeat);
        }
        count += lines_of(events[i], year, month, day, 23, 59);
    }
    return count;
}

std::vector<int> count_events_month(int year, int month) {
    const int length = month_length(year, month);
    std::vector<int> counts(static_cast<std::size_t>(length), 0);
    std::lock_guard lock(persk::events_mutex);
    for (const persk::event_record& record : persk::events) {
        const bool repeats = std::any_of(record.repeat.begin(), record.repeat.end(), [](int step) { return step > 0; });
        if (!repeats) {
            // Without steps a record can only fall on its own day.
            if (record.year == year && record.month == month && record.day >= 1 && record.day <= length)
                counts[static_cast<std::size_t>(record.day - 1)] += lines_of(record, year, month, record.day, 23, 59);
            continue;
        }
        for (int day = 1; day <= length; ++day)
            counts[static_cast<std::size_t>(day - 1)] += lines_of(record, year, month, day, 23, 59);
    }
    return counts;
}

}  // namespace dalvo
