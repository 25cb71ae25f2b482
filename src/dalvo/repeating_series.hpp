// Whether a repeating series still has an occurrence to come. The rules are read with libical's
// recurrence iterator, inside the iCalendar plugin; a series whose rules never end is answered
// without loading it.
#pragma once

#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/timezones.hpp"

namespace dalvo {

// A series as iCalendar writes it.
struct repeating_series {
    // Its RRULE, RDATE and EXDATE lines ("RRULE:FREQ=WEEKLY;UNTIL=20200106T235959Z").
    std::vector<std::string> lines;
    // Its first start, on the series' own clock (seconds and below ignored).
    platform::tz::local_time start;
    // The start is a date: each occurrence is a day, taken to start at 00:01 as the store keeps it.
    bool all_day = false;
    // The IANA zone of the series' clock: times without a zone of their own are read on it.
    std::string zone = "UTC";
};

// The lines cannot be read as recurrence rules, or the iterator cannot be loaded.
struct unreadable_series : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// True when an occurrence of the series starts at or after `now`: the start itself, one the
// rules bring (an EXDATE takes it out), or an RDATE. A rule with neither UNTIL nor COUNT always
// brings one. Throws unreadable_series.
bool has_occurrence_from(const repeating_series& series, std::chrono::sys_seconds now);

}  // namespace dalvo
