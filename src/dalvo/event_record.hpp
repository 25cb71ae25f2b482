// The one builder of event records, which also makes the event's copies in the cloud calendars.
#pragma once

#include <string>
#include <variant>
#include <vector>

#include "dalvo/texts.hpp"
#include "persk/types.hpp"

namespace dalvo {

// An hour or minute as a whole number or as the wizard's text ("07", "07 P.M.").
using time_value = std::variant<int, std::string>;
// A repetition choice or RRULE text, a rule as a byte string, or the steps themselves.
using repeat_value = std::variant<std::string, byte_string, persk::repeat_steps>;

struct new_event_options {
    bool ag = false;                       // make copies in the Google calendars of `gc`
    bool am = false;                       // make copies in the Outlook calendars of `mc`
    std::vector<persk::cloud_link> gc;     // Google calendar ids (bare) or links
    std::vector<std::string> mc;           // Outlook calendar names
    std::string location;                  // accepted; the record's location stays empty
    std::string org = "You.";
};

// Builds a record from the wizard's, the import's or the sync's parts. `other_info` and
// `confirmed` are accepted and not read. Throws before any cloud request when the date, time,
// repetition or attendees cannot be read; a failing cloud request ends the call with its failure,
// leaving the copies made before it in place.
persk::event_record new_event(int year, int month, int day, const time_value& hour, const time_value& minute,
                              std::string category, const repeat_value& repeat, std::string text,
                              std::string alarmtype, std::vector<bool> reminders,
                              std::vector<persk::attendee_entry> attenders, const std::string& other_info,
                              const std::string& confirmed, new_event_options options = {});

// The hour as stored: in the 12-hour format the wizard's "07 P.M." is 19 and "00 A.M." is 0.
int stored_hour(const time_value& hour);

}  // namespace dalvo
