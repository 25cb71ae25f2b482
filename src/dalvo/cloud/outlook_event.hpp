// Outlook calendars and events as the Microsoft client gives them to its callers. Starts are in
// the machine's local zone.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "dalvo/repeating_series.hpp"

namespace dalvo::cloud {

struct outlook_calendar {
    std::string id;
    std::string name;
    std::string owner_name;
    std::string owner_address;
};

struct outlook_attendee {
    std::string name;
    std::string address;
    std::optional<std::string> response;  // Graph's response word ("accepted", ...); none when it has none
    std::string type = "required";
};

struct outlook_recurrence {
    std::string frequency;  // "daily", "weekly", "monthly" or "yearly"
    int interval = 1;
    // The series as iCalendar writes it, made from Graph's pattern and range; none for a pattern
    // that has no such form.
    std::optional<repeating_series> series = std::nullopt;
};

struct outlook_event {
    std::string calendar_id;  // the calendar it was read from or is made in
    std::string object_id;    // empty until saved
    std::string ical_uid;
    std::string subject;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0;  // start, local wall clock
    std::vector<std::string> categories;
    std::optional<outlook_recurrence> recurrence;  // none: not a series
    std::vector<outlook_attendee> attendees;
    std::optional<std::string> location;  // the location's displayName; none when Graph gave no location
    std::string organizer_name;
    std::string organizer_address;
    std::optional<int> reminder_minutes;  // minutes before the start; none: no reminder (or Outlook's default)

    // The client's own: the writable fields as Graph last held them, so a save sends only changes.
    nlohmann::json stored = nullptr;
};

// One whole read of a calendar's events.
struct outlook_listing {
    std::vector<outlook_event> events;  // those that could be read
    std::set<std::string> ids;          // the object ids of every event listed, read or not
};

}  // namespace dalvo::cloud
