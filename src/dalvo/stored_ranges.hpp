// The ranges of the alarms and settings read back from the data files. A value no run of the
// program could have set (an alarm at 25:61, a volume of 500, a 13-hour clock) would be listed,
// saved back and never work: it is dropped or put back to its default where it is read, and logged.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "dalvo/settings_record.hpp"
#include "persk/types.hpp"

namespace dalvo {

// Whether the alarm's hour, minute and second are a time of day some tick meets.
bool is_time_of_day(const persk::alarm_entry& alarm);

// Takes out every alarm whose time of day no tick meets, logging each under `route`; the others
// keep their order. Returns how many were taken out.
std::size_t drop_impossible_alarms(std::vector<persk::alarm_entry>& alarms, std::string_view route);

// Puts each of the first `positions` settings that is outside its range back to its default,
// logging each: the hour format (12 or 24), the volume (0 to 1), the alarm and chime sounds
// (among the sound names), the chime rule (among the rules) and the clocks (zone names; one that
// names no zone is left out, the others stay). Returns how many settings were changed.
std::size_t settle_settings(settings_record& settings, std::size_t positions);

}  // namespace dalvo
