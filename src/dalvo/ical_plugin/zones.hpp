// The start of an imported event on the machine's own clock.
#pragma once

#include <string>

#include <libical/ical.h>

namespace dalvo::ical {

struct wall_time {
    int year, month, day, hour, minute;
};

// `when` as the clock of `local_zone` reads it. A time in UTC ("Z"), or with a TZID that names a
// zone (an IANA zone, a Windows zone name as Outlook writes them, or else a VTIMEZONE of
// `calendar`), is converted; a floating time (no zone, as Merivane's own export writes), a date
// without a time, and a TZID that names no zone known here are kept as written.
// A converted start may lie in the year 0 or 10000.
wall_time local_start(const icaltimetype& when, const char* tzid, icalcomponent* calendar,
                      const std::string& local_zone);

}  // namespace dalvo::ical
