// The records that the shared state holds and every module passes around.
#pragma once

#include <array>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace persk {

// The step between occurrences: years, months, days, hours, minutes. All zero: no repetition.
using repeat_steps = std::array<int, 5>;

// One attendee of an event. `self` is present only on the user's own entry.
struct attendee_entry {
    std::string email;
    std::string responseStatus;
    std::optional<bool> self;

    bool operator==(const attendee_entry&) const = default;
};

// A calendar (Google calendar id or Outlook calendar name) and the event's id in it.
// In `gc` an entry may be a bare calendar id, which links to no copy: `event_id` is then empty.
struct cloud_link {
    std::string calendar;
    std::optional<std::string> event_id;

    bool operator==(const cloud_link&) const = default;
};

// One calendar event; fields in their fixed order.
struct event_record {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    std::string category;
    std::string alarmtype;
    std::vector<bool> reminders;  // 15 minutes, an hour, a day before (imports and pulls hold a fourth)
    std::string confirmed;
    std::vector<attendee_entry> attenders;
    std::string location;
    std::string datestr;
    std::string org;
    repeat_steps repeat{};
    std::string text;
    std::vector<std::string> google_id;
    std::vector<cloud_link> microsoft_id;
    std::vector<cloud_link> gc;
    std::vector<std::string> mc;

    bool operator==(const event_record&) const = default;
};

// One pending alarm or timer: spoken label and the local hour, minute and second at which it fires.
struct alarm_entry {
    std::string label;
    int hour = 0;
    int minute = 0;
    int second = 0;

    bool operator==(const alarm_entry&) const = default;
};

// The calendars pulled and offered in the wizard: ["google", ids], ["outlook", names].
struct calendar_choice {
    std::pair<std::string, std::vector<std::string>> google{"google", {}};
    std::pair<std::string, std::vector<std::string>> outlook{"outlook", {}};

    bool operator==(const calendar_choice&) const = default;
};

// Day key "year:month:day" (no leading zeros) to that day's note lines.
using notes_book = std::map<std::string, std::vector<std::string>>;

// The stopwatch: start time (seconds since the epoch; empty while stopped) and the laps.
struct stopwatch_state {
    std::optional<double> start;
    std::vector<double> laps;

    bool operator==(const stopwatch_state&) const = default;
};

}  // namespace persk
