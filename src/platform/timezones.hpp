// IANA time zones and the countries of the time-zone database.
#pragma once

#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace platform::tz {

struct unknown_zone : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A wall-clock reading in one zone.
struct local_time {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    int microsecond = 0;
    int weekday = 0;  // Monday 0
};

std::vector<std::string> zone_names();                      // every IANA zone name, sorted
local_time now_in(const std::string& zone);                 // throws unknown_zone
// A reader of the present in `zone`, the zone looked up once; each reading throws unknown_zone
// when there is no such zone.
std::function<local_time()> clock_in(const std::string& zone);
local_time machine_now();                                   // the machine's local clock
std::string machine_zone();                                 // $TZ when set, else /etc/localtime, else "UTC"
std::vector<std::string> zones_of_country(const std::string& code);  // zone.tab order; empty when none
std::vector<std::string> country_codes();                   // iso3166.tab order
bool is_zone(const std::string& zone);
// The zone that `zone` is a link to ("Asia/Calcutta" is "Asia/Kolkata", "UTC" is "Etc/UTC"); the
// name itself for a zone that is no link, or no zone of the database.
std::string linked_zone(const std::string& zone);

// Past the last change a zone file lists, a zone follows the rule the file ends with, so summer
// time goes on in the years to come.
// The wall clock of `zone` at `instant`, which may lie in any year from -31999 to 31999 (for the
// years around the calendar's own, 1 to 9999); throws unknown_zone, and std::out_of_range
// outside those years.
local_time at_instant(std::chrono::sys_seconds instant, const std::string& zone);
// The instant at which the wall clock of `zone` reads `wall` (seconds and below ignored): of two
// such instants (the clocks go back) the earlier, and for a reading that the zone skips (the
// clocks go forward) the moment they skip; throws unknown_zone, and std::out_of_range for a date
// that does not exist or lies outside the years of at_instant.
std::chrono::sys_seconds instant_of(const local_time& wall, const std::string& zone);

}  // namespace platform::tz
