// The iCalendar import of the Calendar screen, without the window: a chosen file becomes the
// records to append to the store.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "dalvo/ical_read.hpp"
#include "persk/types.hpp"

namespace dalvo::ical {

// A calendar file larger than this is refused rather than read: it would hold the window up
// and take memory without end.
inline constexpr std::size_t largest_import = 32u << 20;

// The whole file, at most `largest_import` bytes. Throws read_error when it cannot be read or
// is larger.
std::string read_calendar_file(const std::filesystem::path& file);

// The store's record of each event, in order: a local event in the category "imported
// calendar", without repetition, alarm or reminders, with its attendees and their answers; its
// text is the description when the event has one that is not blank, else its name. An event
// whose start the move to the local zone took out of the years 1 to 9999 is left out and logged.
std::vector<persk::event_record> records_of(const std::vector<read_event>& events);

// Every record of a calendar file, all built before any is returned: a file that fails
// anywhere throws, and nothing of it reaches the store.
std::vector<persk::event_record> import_records(const std::filesystem::path& file);

// Appends the records to `persk::events` in one step under the store's lock.
void append_to_store(std::vector<persk::event_record> records);

}  // namespace dalvo::ical
