#include "dalvo/sync/pulled_records.hpp"

#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <vector>

#include "dalvo/dates.hpp"
#include "dalvo/event_record.hpp"
#include "dalvo/texts.hpp"
#include "dalvo/whole_number.hpp"

namespace dalvo {

namespace {

std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string::size_type from = 0;
    for (;;) {
        const auto at = text.find(separator, from);
        parts.push_back(text.substr(from, at == std::string::npos ? std::string::npos : at - from));
        if (at == std::string::npos) return parts;
        from = at + 1;
    }
}

// Pulled records carry no alarm and the four reminder flags of every pulled or rebuilt record.
const char* const no_alarm = "None.";
std::vector<bool> no_reminders() { return {false, false, false, false}; }

std::string joined(std::vector<make_part> parts) { return make(parts); }

std::string location_of(const nlohmann::json& item) {
    if (item.contains("location") && item["location"].is_string()) return item["location"].get<std::string>();
    return "";
}

// Google's attendee entries as the service sent them, each with `self` where it had none.
std::vector<persk::attendee_entry> google_attendees(const nlohmann::json& item, const std::string& calendar_id) {
    nlohmann::json sent = nlohmann::json::array();
    if (item.contains("attendees") && item["attendees"].is_array()) sent = item["attendees"];
    std::vector<persk::attendee_entry> attendees;
    for (const nlohmann::json& entry : sent) {
        persk::attendee_entry attendee;
        if (entry.contains("email")) attendee.email = entry["email"].get<std::string>();
        if (entry.contains("self"))
            attendee.self = entry["self"].get<bool>();
        else
            attendee.self = calendar_id == entry.at("email").get<std::string>();
        if (entry.contains("responseStatus"))
            attendee.responseStatus = entry["responseStatus"].get<std::string>();
        else if (*attendee.self)
            throw std::invalid_argument("the user's own attendee entry has no responseStatus");
        attendees.push_back(std::move(attendee));
    }
    return attendees;
}

std::string google_organiser(const nlohmann::json& item) {
    const nlohmann::json& organizer = item.at("organizer");
    const std::string email = organizer.at("email").get<std::string>();
    if (organizer.contains("displayName"))
        return joined({organizer["displayName"].get<std::string>(), " (", email, ")"});
    return joined({email});
}

// Graph's response word as the status's name: "accepted" is "Accepted", "notResponded" "NotResponded".
std::string status_name(std::string word) {
    if (!word.empty()) word[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(word[0])));
    return word;
}

std::vector<persk::attendee_entry> outlook_attendees(const cloud::outlook_event& event,
                                                     const cloud::outlook_calendar& calendar) {
    std::vector<persk::attendee_entry> attendees;
    for (const cloud::outlook_attendee& attendee : event.attendees)
        attendees.push_back({attendee.address, attendee.response ? status_name(*attendee.response) : "NeedsResponse",
                             calendar.owner_address == attendee.address});
    return attendees;
}

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

}  // namespace

wall_start google_start(const std::string& start) {
    std::string text;
    for (char c : start)
        if (c != 'Z') text += c == 'T' ? ' ' : c;
    if (text.find(' ') == std::string::npos) text += " 00:01:00";
    const std::vector<std::string> parts = split(text, ' ');
    if (parts.size() != 2) throw std::invalid_argument("a start that is not a date and a time: " + start);
    const std::vector<std::string> date = split(parts[0], '-');
    const std::vector<std::string> time = split(parts[1], ':');
    if (date.size() < 3 || time.size() < 2) throw std::invalid_argument("a start without its numbers: " + start);
    wall_start at{parse_whole(date[0]), parse_whole(date[1]), parse_whole(date[2]), parse_whole(time[0]),
                  parse_whole(time[1])};
    check_date_time(at.year, at.month, at.day, at.hour, at.minute);
    return at;
}

bool is_cancelled(const nlohmann::json& item) {
    return item.is_object() && item.contains("status") && item["status"] == "cancelled";
}

persk::event_record google_record(const nlohmann::json& item, const std::string& calendar_id) {
    const nlohmann::json& start = item.at("start");
    if (!start.is_object() || start.empty()) throw std::invalid_argument("an item whose start is empty");
    const wall_start at = google_start(start.begin()->get<std::string>());

    repeat_value repeat = persk::repeat_steps{0, 0, 0, 0, 0};
    if (item.contains("recurrence")) repeat = item["recurrence"].at(0).get<std::string>();

    new_event_options options;
    options.location = location_of(item);
    options.org = google_organiser(item);
    persk::event_record record =
        new_event(at.year, at.month, at.day, at.hour, at.minute, calendar_id, repeat,
                  item.at("summary").get<std::string>(), no_alarm, no_reminders(),
                  google_attendees(item, calendar_id), "", "true", std::move(options));
    record.gc = {{calendar_id, item.at("id").get<std::string>()}};
    return record;
}

persk::event_record outlook_record(const cloud::outlook_event& event, const cloud::outlook_calendar& calendar) {
    const std::string category = event.categories.empty() ? calendar.name : event.categories.front();

    repeat_value repeat = persk::repeat_steps{0, 0, 0, 0, 0};
    if (event.recurrence)
        repeat = "rrule:freq=" + lower(event.recurrence->frequency) +
                 ";interval=" + std::to_string(event.recurrence->interval);

    new_event_options options;
    options.mc = {calendar.name};
    if (event.location) options.location = joined({"Location: ", *event.location});
    options.org = joined({event.organizer_name, " (", event.organizer_address, ")"});
    persk::event_record record =
        new_event(event.year, event.month, event.day, event.hour, event.minute, category, repeat, event.subject,
                  no_alarm, no_reminders(), outlook_attendees(event, calendar), "", "true", std::move(options));
    record.microsoft_id = {{calendar.name, event.object_id}};
    return record;
}

}  // namespace dalvo
