/*
 * Turns one event of a cloud calendar into a record for the store. Google's events arrive as JSON:
 * the start text is parsed, moved to the local zone where an offset or a known zone name allows
 * it, and joined with the organiser, attendees and repetition. Outlook's events arrive already
 * parsed, and their start is taken as it stands. Both ways check the start, build through
 * `new_event` without alarm or reminders, attach the one link to the cloud copy and end in
 * `checked`, so a caller gets a whole record or an exception.
 */
#include "dalvo/sync/pulled_records.hpp"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "dalvo/dates.hpp"
#include "dalvo/event_record.hpp"
#include "dalvo/repetition.hpp"
#include "dalvo/texts.hpp"
#include "dalvo/whole_number.hpp"
#include "platform/timezones.hpp"

namespace dalvo {

namespace {

// Views into `text`, which must outlive them.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    parts.reserve(4);
    std::string_view::size_type from = 0;
    for (;;) {
        const auto at = text.find(separator, from);
        // Empty parts are kept: "10::30" gives "10", "" and "30", and an empty text gives one
        // empty part. Callers can thus count separators by the parts.
        parts.push_back(text.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from));
        if (at == std::string_view::npos) return parts;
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
    std::vector<persk::attendee_entry> attendees;
    if (!item.contains("attendees") || !item["attendees"].is_array()) return attendees;
    for (const nlohmann::json& entry : item["attendees"]) {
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
        // Somebody else's entry without a response is kept with `responseStatus` unset; only the
        // user's own must have one.
        attendees.push_back(std::move(attendee));
    }
    return attendees;
}

std::string google_organiser(const nlohmann::json& item) {
    // An organiser or an email that is absent makes `at` throw, so such an item gives no record.
    // Only the display name is optional.
    const nlohmann::json& organizer = item.at("organizer");
    const std::string email = organizer.at("email").get<std::string>();
    if (organizer.contains("displayName"))
        return joined({organizer["displayName"].get<std::string>(), " (", email, ")"});
    return joined({email});
}

// Graph's response word as the status's name: "accepted" is "Accepted", "notResponded" "NotResponded".
std::string status_name(std::string word) {
    // The cast matters: `toupper` is undefined for a negative `char`, which a byte outside ASCII
    // can be.
    if (!word.empty()) word[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(word[0])));
    return word;
}

std::vector<persk::attendee_entry> outlook_attendees(const cloud::outlook_event& event,
                                                     const cloud::outlook_calendar& calendar) {
    std::vector<persk::attendee_entry> attendees;
    // An attendee without a response gets "NeedsResponse". The address is compared with the
    // owner's exactly, case included.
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

std::string text_or_empty(const nlohmann::json& item, const char* key) {
    // Only an absent key gives the empty text; a key holding null or a number makes `get` throw.
    if (!item.contains(key)) return "";
    return item[key].get<std::string>();
}

bool starts_with_rule(const std::string& line) {
    static const std::string rule = "RRULE:";
    if (line.size() < rule.size()) return false;
    // Case is ignored by raising the line's letters, as `rule` is in capitals already: "rrule:"
    // passes too.
    for (std::size_t i = 0; i < rule.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(line[i])) != rule[i]) return false;
    return true;
}

// The series' rule is its first RRULE line, wherever it stands among EXDATE and RDATE lines.
persk::repeat_steps google_repeat(const nlohmann::json& item) {
    const persk::repeat_steps none{0, 0, 0, 0, 0};
    if (!item.contains("recurrence") || !item["recurrence"].is_array()) return none;
    for (const nlohmann::json& line : item["recurrence"]) {
        if (!line.is_string() || !starts_with_rule(line.get_ref<const std::string&>())) continue;
        try {
            return get_repeat(line.get<std::string>());
        } catch (const std::exception&) {
            // A rule that cannot be read costs the event its repetition, not its place in the
            // pull; later lines are not tried.
            return none;
        }
    }
    return none;
}

bool digits_only(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

// The first `wanted` of the parts of a text, each written in digits alone.
std::vector<int> numbers(const std::vector<std::string_view>& parts, std::size_t wanted, const std::string& whole) {
    // More parts than wanted are allowed and left unread, so the seconds of "10:30:00.000" need
    // not be whole digits. A caller that needs an exact count checks it itself.
    if (parts.size() < wanted) throw std::invalid_argument("a start without its numbers: " + whole);
    std::vector<int> out;
    out.reserve(wanted);
    for (std::size_t i = 0; i < wanted; ++i) {
        if (!digits_only(parts[i])) throw std::invalid_argument("a start that is not written in numbers: " + whole);
        out.push_back(parse_whole(parts[i]));
    }
    return out;
}

// "+02:00" or "-0530" as minutes east of UTC.
int offset_of(std::string_view text, const std::string& whole) {
    // Traced for "-0530": the sign is -1, the digits are "0530", and the result is -(5 * 60 + 30)
    // = -330. "+02:00" loses its colon first and gives 120. The caller hands over text that starts
    // with the sign, so `text[0]` exists.
    const int sign = text[0] == '-' ? -1 : 1;
    std::string digits;
    for (char c : text.substr(1))
        if (c != ':') digits += c;
    if (digits.size() != 4 || !digits_only(digits))
        throw std::invalid_argument("a start with an offset that cannot be read: " + whole);
    return sign * (parse_whole(digits.substr(0, 2)) * 60 + parse_whole(digits.substr(2)));
}

wall_start as_wall(const platform::tz::local_time& local) {
    return {local.year, local.month, local.day, local.hour, local.minute};
}

// A pulled record the store may not keep (no such date and time, an impossible repetition) is
// left out of the pull, as the store's other routes leave it out.
persk::event_record checked(persk::event_record record) {
    if (const std::optional<std::string> fault = record_fault(record)) throw std::invalid_argument(*fault);
    return record;
}

// A start moved from the service's zone to ours may leave the calendar's years before its record
// can be built.
void check_start(int year, int month, int day, int hour, int minute) {
    if (const std::optional<std::string> fault = start_fault(year, month, day, hour, minute))
        throw std::invalid_argument(*fault);
}

}  // namespace

platform::tz::local_time as_local(const wall_start& at) {
    platform::tz::local_time wall;
    wall.year = at.year;
    wall.month = at.month;
    wall.day = at.day;
    wall.hour = at.hour;
    wall.minute = at.minute;
    return wall;
}

// Local time minus the offset is UTC: 10:00 at +02:00, an offset of 120, is the instant 08:00.
// Without an offset the text names no instant, and the caller has to find the zone elsewhere.
std::optional<std::chrono::sys_seconds> offset_instant(const google_time& at) {
    if (!at.offset_minutes) return std::nullopt;
    using namespace std::chrono;
    return sys_days{year{at.wall.year} / at.wall.month / at.wall.day} + hours{at.wall.hour} + minutes{at.wall.minute} -
           minutes{*at.offset_minutes};
}

google_time read_google_time(const std::string& text) {
    google_time at;
    const auto t = text.find('T');
    const std::string_view date_part = std::string_view(text).substr(0, t);
    const std::vector<std::string_view> date_parts = split(date_part, '-');
    const std::vector<int> date = numbers(date_parts, 3, text);
    // `numbers` lets extra parts pass, so "2024-05-01-02" has to be refused here.
    if (date_parts.size() != 3) throw std::invalid_argument("a start that is not a date: " + text);
    if (t == std::string::npos) {
        // A date alone becomes one minute past midnight, 00:01, and `all_day` tells it apart from
        // an event timed at that minute.
        at.wall = {date[0], date[1], date[2], 0, 1};
        at.all_day = true;
    } else {
        std::string_view time_part = std::string_view(text).substr(t + 1);
        // Searched in the time part alone, because the hyphens of the date would be taken for the
        // sign of an offset.
        const auto zone_mark = time_part.find_first_of("Zz+-");
        if (zone_mark != std::string_view::npos) {
            const std::string_view zone = time_part.substr(zone_mark);
            at.offset_minutes = zone == "Z" || zone == "z" ? 0 : offset_of(zone, text);
            // The zone is cut off before the split, or the minutes of "10:30Z" would read as "30Z"
            // and be refused.
            time_part = time_part.substr(0, zone_mark);
        }
        const std::vector<int> time = numbers(split(time_part, ':'), 2, text);
        at.wall = {date[0], date[1], date[2], time[0], time[1]};
    }
    check_date_time(at.wall.year, at.wall.month, at.wall.day, at.wall.hour, at.wall.minute);
    return at;
}

// Gives the start on the local zone's clock. `dateTime` is preferred to `date` when both are
// there. An offset in the text settles the instant and `timeZone` is then not looked at; without
// one, a known `timeZone` does. With neither, the written time is taken as local.
wall_start google_start(const nlohmann::json& start, const std::string& local_zone) {
    if (!start.is_object()) throw std::invalid_argument("an item whose start is not a map");
    const bool timed = start.contains("dateTime");
    if (!timed && !start.contains("date")) throw std::invalid_argument("an item whose start has no date");
    const google_time at = read_google_time(start.at(timed ? "dateTime" : "date").get_ref<const std::string&>());
    // An all-day event is a date, the same in every zone.
    if (at.all_day) return at.wall;
    if (const auto instant = offset_instant(at)) return as_wall(platform::tz::at_instant(*instant, local_zone));
    if (start.contains("timeZone") && start["timeZone"].is_string()) {
        const std::string zone = start["timeZone"].get<std::string>();
        // A zone name that is not known falls through to the time as written instead of costing
        // the event.
        if (platform::tz::is_zone(zone))
            return as_wall(platform::tz::at_instant(platform::tz::instant_of(as_local(at.wall), zone), local_zone));
    }
    return at.wall;
}

bool is_cancelled(const nlohmann::json& item) {
    return item.is_object() && item.contains("status") && item["status"] == "cancelled";
}

// The start is read and checked first, so an item with an unusable one throws before anything is
// built. The calendar's id serves three times: as the record's category, to find the user among
// the attendees, and in the link.
persk::event_record google_record(const nlohmann::json& item, const std::string& calendar_id,
                                  const std::string& local_zone) {
    const wall_start at = google_start(item.at("start"), local_zone);
    check_start(at.year, at.month, at.day, at.hour, at.minute);
    std::string location = location_of(item);

    new_event_options options;
    options.org = google_organiser(item);
    persk::event_record record =
        new_event(at.year, at.month, at.day, at.hour, at.minute, calendar_id, google_repeat(item),
                  text_or_empty(item, "summary"), no_alarm, no_reminders(), google_attendees(item, calendar_id), "",
                  "true", std::move(options));
    record.location = std::move(location);
    // Exactly one link, as `copy_of` takes the first for the copy the record came from. An item
    // without an id throws here.
    record.gc = {{calendar_id, item.at("id").get<std::string>()}};
    return checked(std::move(record));
}

persk::event_record outlook_record(const cloud::outlook_event& event, const cloud::outlook_calendar& calendar) {
    // The event's first category wins; the calendar's name stands in when it has none.
    const std::string category = event.categories.empty() ? calendar.name : event.categories.front();

    // Five zero steps mean no repetition. A recurrence replaces them with rule text for
    // `new_event` to take: "Weekly" with interval 2 becomes "rrule:freq=weekly;interval=2".
    repeat_value repeat = persk::repeat_steps{0, 0, 0, 0, 0};
    if (event.recurrence)
        repeat = "rrule:freq=" + lower(event.recurrence->frequency) +
                 ";interval=" + std::to_string(event.recurrence->interval);

    new_event_options options;
    check_start(event.year, event.month, event.day, event.hour, event.minute);
    options.mc = {calendar.name};
    options.org = joined({event.organizer_name, " (", event.organizer_address, ")"});
    persk::event_record record =
        new_event(event.year, event.month, event.day, event.hour, event.minute, category, repeat, event.subject,
                  no_alarm, no_reminders(), outlook_attendees(event, calendar), "", "true", std::move(options));
    // An absent or empty location leaves the field as `new_event` made it, so the label never
    // stands alone.
    if (event.location && !event.location->empty()) record.location = joined({"Location: ", *event.location});
    // The link carries the calendar's name, the same text as in `mc`, which lets `drop_link`
    // remove the name from `mc` once no link uses it.
    record.microsoft_id = {{calendar.name, event.object_id}};
    return checked(std::move(record));
}

}  // namespace dalvo
