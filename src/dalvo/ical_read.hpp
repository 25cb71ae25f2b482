// Reading the events of an iCalendar (RFC 5545) text with libical.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "persk/types.hpp"
#include "platform/timezones.hpp"

namespace dalvo::ical {

// The text is no calendar we can read: not iCalendar, cut short, or an event without a start.
class read_error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One event as the file gives it. The start is read on the local clock: a time in UTC or in a
// named zone is converted to the local zone, a floating time is kept as written, and a date
// without a time starts at 00:00. An empty or blank SUMMARY or DESCRIPTION counts as none.
struct read_event {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    std::optional<std::string> summary;
    std::optional<std::string> description;
    std::string location;
    // Address without "mailto:"; the answer read from PARTSTAT.
    std::vector<persk::attendee_entry> attendees;
};

// The answer word of an attendee's PARTSTAT value ("ACCEPTED" gives "attending"); anything but
// ACCEPTED, TENTATIVE and DECLINED gives "unconfirmed".
std::string answer_of(std::string_view partstat);

// Every VEVENT of every calendar in `text`, in file order, with starts on the clock of
// `local_zone` (an IANA zone; the machine's own by default). The text is unfolded, then read as
// UTF-8: bytes that are not become U+FFFD. Only what the import reads reaches the parser, so a
// calendar with very long lines of other properties (attachments) reads in time linear in its
// size. Throws read_error for anything that is not a whole, well-formed calendar.
std::vector<read_event> read_events(std::string_view text,
                                    const std::string& local_zone = platform::tz::machine_zone());

}  // namespace dalvo::ical
