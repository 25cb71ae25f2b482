#include "dalvo/cloud/graph_event.hpp"

#include <cstdio>

#include "dalvo/cloud/cloud_error.hpp"
#include "dalvo/dates.hpp"
#include "platform/timezones.hpp"

namespace dalvo::cloud::graph {

namespace {

std::string text_at(const nlohmann::json& object, const char* key) {
    if (object.is_object() && object.contains(key) && object[key].is_string()) return object[key].get<std::string>();
    return {};
}

const nlohmann::json& object_at(const nlohmann::json& object, const char* key) {
    static const nlohmann::json none = nlohmann::json::object();
    if (object.is_object() && object.contains(key) && object[key].is_object()) return object[key];
    return none;
}

std::string frequency_word(const std::string& pattern) {
    if (pattern == "absoluteMonthly" || pattern == "relativeMonthly") return "monthly";
    if (pattern == "absoluteYearly" || pattern == "relativeYearly") return "yearly";
    std::string word = pattern;
    for (char& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return word;
}

using wall_clock = platform::tz::local_time;

// `at` read in `from` as the wall clock of `to`. An unknown zone name leaves it as it is.
wall_clock moved(const wall_clock& at, const std::string& from, const std::string& to) {
    if (from.empty() || from == to) return at;
    try {
        return platform::tz::at_instant(platform::tz::instant_of(at, from), to);
    } catch (const platform::tz::unknown_zone&) {
        return at;
    }
}

std::string wall_text(int year, int month, int day, int hour, int minute) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:00", year, month, day, hour, minute);
    return text;
}

}  // namespace

outlook_calendar read_calendar(const nlohmann::json& resource) {
    if (!resource.is_object() || text_at(resource, "id").empty())
        throw cloud_error("Microsoft Graph: a calendar without an id");
    const auto& owner = object_at(resource, "owner");
    return {text_at(resource, "id"), text_at(resource, "name"), text_at(owner, "name"), text_at(owner, "address")};
}

outlook_event read_event(const nlohmann::json& resource, const std::string& calendar_id, const std::string& zone) {
    if (!resource.is_object() || text_at(resource, "id").empty())
        throw cloud_error("Microsoft Graph: an event without an id");
    outlook_event event;
    event.calendar_id = calendar_id;
    event.object_id = text_at(resource, "id");
    event.ical_uid = text_at(resource, "iCalUId");
    event.subject = text_at(resource, "subject");

    const auto& start = object_at(resource, "start");
    wall_clock at{};
    if (std::sscanf(text_at(start, "dateTime").c_str(), "%d-%d-%dT%d:%d", &at.year, &at.month, &at.day, &at.hour,
                    &at.minute) != 5 ||
        !is_valid_date_time(at.year, at.month, at.day, at.hour, at.minute))
        throw cloud_error("Microsoft Graph: an event without a readable start");
    // All-day events have no instant: their date stands as it is.
    bool all_day = resource.contains("isAllDay") && resource["isAllDay"].is_boolean() && resource["isAllDay"].get<bool>();
    if (!all_day) at = moved(at, text_at(start, "timeZone"), zone);
    event.year = at.year;
    event.month = at.month;
    event.day = at.day;
    event.hour = at.hour;
    event.minute = at.minute;

    if (resource.contains("categories") && resource["categories"].is_array())
        for (const auto& category : resource["categories"])
            if (category.is_string()) event.categories.push_back(category.get<std::string>());

    const auto& pattern = object_at(object_at(resource, "recurrence"), "pattern");
    if (!text_at(pattern, "type").empty()) {
        outlook_recurrence recurrence{frequency_word(text_at(pattern, "type")), 1};
        if (pattern.contains("interval") && pattern["interval"].is_number_integer())
            recurrence.interval = pattern["interval"].get<int>();
        event.recurrence = recurrence;
    }

    if (resource.contains("attendees") && resource["attendees"].is_array()) {
        for (const auto& entry : resource["attendees"]) {
            const auto& address = object_at(entry, "emailAddress");
            outlook_attendee attendee{text_at(address, "name"), text_at(address, "address"), std::nullopt, "required"};
            std::string response = text_at(object_at(entry, "status"), "response");
            if (!response.empty() && response != "none") attendee.response = response;
            if (!text_at(entry, "type").empty()) attendee.type = text_at(entry, "type");
            event.attendees.push_back(std::move(attendee));
        }
    }

    if (resource.contains("location") && resource["location"].is_object())
        event.location = text_at(resource["location"], "displayName");

    const auto& organizer = object_at(object_at(resource, "organizer"), "emailAddress");
    event.organizer_name = text_at(organizer, "name");
    event.organizer_address = text_at(organizer, "address");

    if (resource.contains("isReminderOn") && resource["isReminderOn"].is_boolean() &&
        resource["isReminderOn"].get<bool>() && resource.contains("reminderMinutesBeforeStart") &&
        resource["reminderMinutesBeforeStart"].is_number_integer())
        event.reminder_minutes = resource["reminderMinutesBeforeStart"].get<int>();

    event.stored = writable(event, zone);
    return event;
}

nlohmann::json writable(const outlook_event& event, const std::string& zone) {
    nlohmann::json out = {
        {"subject", event.subject},
        {"start",
         {{"dateTime", wall_text(event.year, event.month, event.day, event.hour, event.minute)}, {"timeZone", zone}}},
        {"categories", event.categories},
    };
    auto attendees = nlohmann::json::array();
    for (const auto& attendee : event.attendees)
        attendees.push_back({{"emailAddress", {{"name", attendee.name}, {"address", attendee.address}}},
                             {"type", attendee.type}});
    out["attendees"] = std::move(attendees);
    if (event.reminder_minutes) {
        out["isReminderOn"] = true;
        out["reminderMinutesBeforeStart"] = *event.reminder_minutes;
    }
    return out;
}

}  // namespace dalvo::cloud::graph
