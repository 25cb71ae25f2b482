// What the Clock screen's sub-screens say and store: stopwatch results, alarm and timer entries.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "persk/types.hpp"
#include "platform/timezones.hpp"

namespace program::clock_texts {

// A number of seconds as the stopwatch writes it: the shortest decimal that reads back as the
// same double; plain notation with at least one decimal from 0.0001 up to 1e16, else scientific
// with at least two exponent digits ("5.0", "2.5", "1e-05", "1.5e+16").
std::string seconds_text(double seconds);

// The stopwatch's results: "Time: <elapsed> Seconds." then "<n>: <lap> seconds." per lap,
// each line ending in a line feed.
std::string stopwatch_results(double elapsed, const std::vector<double>& laps);

// The alarm for hour:minute set at `now` (local time): it rings today unless that time of day has
// passed, else tomorrow, and its label names that day ("07:05 on March 2nd").
persk::alarm_entry alarm_for(int hour, int minute, const platform::tz::local_time& now);

// One duration of the timer list and what it adds to the clock.
struct timer_length {
    const char* text;
    int hours, minutes, seconds;
};
const std::array<timer_length, 14>& timer_lengths();

// The timer of the duration named `text` set at `now` (local time): it ends at that time of day
// plus the duration, the fraction of a second dropped. Empty for a text that names no duration.
std::optional<persk::alarm_entry> timer_for(const std::string& text, const platform::tz::local_time& now);

// 0 to 9 with a leading "0".
std::string two_digits(int n);

}  // namespace program::clock_texts
