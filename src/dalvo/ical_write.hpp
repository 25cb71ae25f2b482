// Writing events as an iCalendar (RFC 5545) text with libical.
#pragma once

#include <string>
#include <vector>

#include "persk/types.hpp"

namespace dalvo::ical {

// One calendar with one VEVENT per record, in order: the record's text as SUMMARY and
// DESCRIPTION, its start without a zone (seconds 0), and each attendee's address. Each event
// gets the UID and DTSTAMP that other calendar programs need to import it. Lines are folded,
// text is escaped and lines end in CRLF, as libical writes them.
std::string write_events(const std::vector<persk::event_record>& events);

}  // namespace dalvo::ical
