// The iCalendar import of the Calendar screen, without the window: a chosen file becomes the
// records to append to the store.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "dalvo/ical_read.hpp"
#include "persk/types.hpp"

namespace dalvo::ical {

// The store's record of each event, in order: a local event in the category "imported
// calendar", without repetition, alarm or reminders, with its attendees and their answers; its
// text is the description when the event has one that is not blank, else its name. An event
// whose start the move to the local zone took out of the years 1 to 9999 is left out and logged.
std::vector<persk::event_record> records_of(const std::vector<read_event>& events);

// Every record of a calendar file, all built before any is returned: a file that fails
// anywhere throws (read_error when it is no calendar we can read), and nothing of it reaches the
// store. The file is read in pieces and its events handed to the reader a batch at a time, so a
// calendar of any size takes memory for its records and one batch, and lines of properties the
// import does not read (attachments) are passed over without being kept.
std::vector<persk::event_record> import_records(const std::filesystem::path& file,
                                                const std::string& local_zone = platform::tz::machine_zone());

// Appends the records to `persk::events` in one step under the store's lock.
void append_to_store(std::vector<persk::event_record> records);

}  // namespace dalvo::ical
