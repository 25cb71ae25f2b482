// The stored events of the benchmarks that run the window or the program.
#pragma once

#include <string>
#include <vector>

#include "dalvo/dates.hpp"
#include "persk/types.hpp"

namespace bench {

// Events spread over the days of later years, about a dozen per day, each with the date text of
// its own day (the Events screen groups by it), none due for a reminder now.
inline std::vector<persk::event_record> spread_events(int count) {
    std::vector<persk::event_record> events;
    events.reserve(static_cast<size_t>(count));
    for (int n = 0; n < count; ++n) {
        persk::event_record record;
        record.year = 2100 + n / 4000;
        record.month = 1 + n % 12;
        record.day = 1 + (n / 12) % 28;
        record.hour = n % 24;
        record.minute = (n * 7) % 60;
        record.category = "Category " + std::to_string(n % 20);
        record.alarmtype = "None.";
        record.reminders = {true, true, true};
        record.text = "Event " + std::to_string(n);
        record.datestr = dalvo::date_text(record.year, record.month, record.day);
        events.push_back(std::move(record));
    }
    return events;
}

}  // namespace bench
