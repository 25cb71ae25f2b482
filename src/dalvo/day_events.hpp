// What is on one day: the spoken lines of its events, repeating events included, and their count.
#pragma once

#include <string>
#include <vector>

namespace dalvo {

// Both read `persk::events` under `persk::events_mutex`: no caller may hold it.
// One line per listed record ("<datestr>, at <time>; <title>; <repetition>") up to hour:minute of
// the day, or the one line "No events.". A record is listed on the days it occurs (its own day,
// and for a repeating one each day one of its occurrences falls on, see occurrence_days), once.
std::vector<std::string> get_events_day(int year, int month, int day, int hour = 23, int minute = 59);

// How many lines `get_events_day` gives for the day; 0 for "No events.".
int count_events(int year, int month, int day);

// `count_events` for every day of the month in one pass over the store (entry 0 is day 1).
std::vector<int> count_events_month(int year, int month);

}  // namespace dalvo
