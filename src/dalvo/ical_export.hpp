// The iCalendar export of the Calendar screen, without the window.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "persk/types.hpp"

namespace dalvo::ical {

inline const char* const export_name = "Exported from Merivane.ics";

// Writes the records as one calendar to "Exported from Merivane.ics" in `folder`, replacing
// that file whole (written beside it and renamed), and returns its path. Throws when the file
// cannot be written, or when the calendar text does not read back with every record's start
// (checked before anything is written); an earlier file of that name is then left as it was.
std::filesystem::path export_events(const std::filesystem::path& folder, const std::vector<persk::event_record>& events);

// Throws unless `text` reads back as one event per record, in order, each with its record's start.
void check_written(const std::string& text, const std::vector<persk::event_record>& events);

// The store as it stands, taken under its lock.
std::vector<persk::event_record> store_snapshot();

}  // namespace dalvo::ical
