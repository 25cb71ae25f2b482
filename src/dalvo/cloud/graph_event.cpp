/*
 * Turns Microsoft Graph's JSON for calendars and events into the program's structs, and an event
 * back into the JSON fields that Graph accepts. Reading goes through small lookups that give an
 * empty text or object for a field that is missing or of the wrong type, so an event is refused
 * only for a missing id or an unreadable start. The start is moved to the caller's zone, while a
 * recurring series gets its own zone, start and RRULE from the start as received; a pattern that
 * has no such rule costs only the series. Reading ends by running the writing side on the finished
 * event and keeping the result in it.
 */
#include "dalvo/cloud/graph_event.hpp"

#include <cstdio>
#include <optional>
#include <utility>

#include "dalvo/cloud/cloud_error.hpp"
#include "dalvo/dates.hpp"
#include "platform/timezones.hpp"
#include "platform/windows_zones.hpp"

namespace dalvo::cloud::graph {

namespace {

// Missing, null and non-string values all come back as an empty text, so callers cannot tell them
// from a field that is really empty. The key is looked for first because the const operator[] of
// nlohmann::json must not be used with a missing key.
std::string text_at(const nlohmann::json& object, const char* key) {
    if (object.is_object() && object.contains(key) && object[key].is_string()) return object[key].get<std::string>();
    return {};
}

// The result refers into `object`, or to one shared empty object that lives as long as the
// program. Lookups can therefore be nested without checks between them, but the JSON passed in
// must outlive the reference.
const nlohmann::json& object_at(const nlohmann::json& object, const char* key) {
    static const nlohmann::json none = nlohmann::json::object();
    if (object.is_object() && object.contains(key) && object[key].is_object()) return object[key];
    return none;
}

// The absolute and relative forms fall together here, as their difference matters only to rule_of.
// Any other type is passed on in lower case, even one that rule_of refuses.
std::string frequency_word(const std::string& pattern) {
    if (pattern == "absoluteMonthly" || pattern == "relativeMonthly") return "monthly";
    if (pattern == "absoluteYearly" || pattern == "relativeYearly") return "yearly";
    std::string word = pattern;
    for (char& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return word;
}

using wall_clock = platform::tz::local_time;

// The IANA zone of a zone as Graph names it: an IANA name, or a Windows zone name as Outlook keeps
// them ("W. Europe Standard Time"); none for another name.
std::optional<std::string> iana_zone(const std::string& name) {
    if (name.empty()) return std::nullopt;
    if (platform::tz::is_zone(name)) return name;
    // The mapped name is checked again, since a Windows name may map to a zone that the zone data
    // in use does not have.
    if (auto windows = platform::tz::zone_of_windows_name(name); windows && platform::tz::is_zone(*windows))
        return windows;
    return std::nullopt;
}

// `at` read in `from` as the wall clock of `to`. An unknown zone name leaves it as it is.
wall_clock moved(const wall_clock& at, const std::string& from, const std::string& to) {
    const std::optional<std::string> zone = iana_zone(from);
    // `from` is compared after it was resolved, so "W. Europe Standard Time" and "Europe/Berlin"
    // count as the same zone and the time is not converted at all.
    if (!zone || *zone == to) return at;
    try {
        // Goes by way of the instant, so the date can change along with the hour: 23:30 on 15
        // January in UTC becomes 00:30 on 16 January in Europe/Berlin. `zone` has been checked by
        // now, but `to` has not; the catch covers an unknown name there.
        return platform::tz::at_instant(platform::tz::instant_of(at, *zone), to);
    } catch (const platform::tz::unknown_zone&) {
        return at;
    }
}

// Matches the lower-case English word exactly; "Monday" or a number gives an empty code. by_day
// treats that as an error, while rule_of merely leaves out the week start.
std::string day_code(const nlohmann::json& day) {
    static const std::pair<const char*, const char*> days[] = {{"sunday", "SU"},   {"monday", "MO"}, {"tuesday", "TU"},
                                                               {"wednesday", "WE"}, {"thursday", "TH"},
                                                               {"friday", "FR"},   {"saturday", "SA"}};
    if (!day.is_string()) return {};
    for (const auto& [word, code] : days)
        if (day.get<std::string>() == word) return code;
    return {};
}

// The days of a pattern as BYDAY; empty when it names none. Throws on a day that is none.
std::string by_day(const nlohmann::json& pattern) {
    std::string days;
    if (!pattern.contains("daysOfWeek") || !pattern["daysOfWeek"].is_array()) return days;
    for (const auto& day : pattern["daysOfWeek"]) {
        const std::string code = day_code(day);
        // Skipping the day instead would give a rule that repeats on fewer days than the series
        // does.
        if (code.empty()) throw cloud_error("Microsoft Graph: a pattern with a day that is none");
        // Keeps the order of the array: ["monday", "wednesday"] becomes "MO,WE".
        days += (days.empty() ? "" : ",") + code;
    }
    return days;
}

// For numbers without which no rule can be written. A fraction or a number sent as text is refused
// like a missing one; the range is not checked here.
int whole_at(const nlohmann::json& object, const char* key) {
    if (!object.contains(key) || !object[key].is_number_integer())
        throw cloud_error(std::string("Microsoft Graph: a pattern without its ") + key);
    return object[key].get<int>();
}

// Graph's weekday index ("first" .. "fourth", "last") as BYSETPOS.
std::string set_position(const nlohmann::json& pattern) {
    // A missing index counts as "first"; one that is present but not in the table is refused
    // below.
    const std::string index = text_at(pattern, "index").empty() ? "first" : text_at(pattern, "index");
    static const std::pair<const char*, const char*> positions[] = {
        {"first", "1"}, {"second", "2"}, {"third", "3"}, {"fourth", "4"}, {"last", "-1"}};
    for (const auto& [word, position] : positions)
        if (index == word) return position;
    throw cloud_error("Microsoft Graph: a pattern with an unknown index");
}

// Graph's pattern and range as an RRULE line, on the series' clock. Throws for a pattern that has
// no such form.
std::string rule_of(const nlohmann::json& pattern, const nlohmann::json& range, bool all_day) {
    const std::string type = text_at(pattern, "type");
    int interval = 1;
    // A missing interval means every period, so 1 stays. A value of 0 or less is refused on the
    // next line, as INTERVAL has to be positive.
    if (pattern.contains("interval") && pattern["interval"].is_number_integer()) interval = pattern["interval"].get<int>();
    if (interval < 1) throw cloud_error("Microsoft Graph: a pattern without a step");
    std::string rule;
    // Read before the type is looked at, so an unreadable day refuses the pattern even for a type
    // that does not use days.
    const std::string days = by_day(pattern);
    if (type == "daily") {
        rule = "FREQ=DAILY";
    } else if (type == "weekly") {
        rule = "FREQ=WEEKLY";
        if (!days.empty()) rule += ";BYDAY=" + days;
        // The week start decides which days share a week once the interval is above 1: with
        // INTERVAL=2 and BYDAY=TU,SU, a Sunday belongs with the Tuesday before it under WKST=MO,
        // but with the Tuesday after it under WKST=SU. When it is left out, iCalendar takes
        // Monday.
        if (const std::string first = day_code(pattern.value("firstDayOfWeek", nlohmann::json())); !first.empty())
            rule += ";WKST=" + first;
    } else if (type == "absoluteMonthly") {
        rule = "FREQ=MONTHLY;BYMONTHDAY=" + std::to_string(whole_at(pattern, "dayOfMonth"));
    } else if (type == "relativeMonthly" && !days.empty()) {
        // BYSETPOS picks from all the listed days of the month taken together: monday to friday
        // with "last" gives the month's last working day. A number on each day, such as -1MO,
        // would pick one of every weekday instead.
        rule = "FREQ=MONTHLY;BYDAY=" + days + ";BYSETPOS=" + set_position(pattern);
    } else if (type == "absoluteYearly") {
        rule = "FREQ=YEARLY;BYMONTH=" + std::to_string(whole_at(pattern, "month")) +
               ";BYMONTHDAY=" + std::to_string(whole_at(pattern, "dayOfMonth"));
    } else if (type == "relativeYearly" && !days.empty()) {
        // The fourth Thursday of November comes out as FREQ=YEARLY;BYMONTH=11;BYDAY=TH;BYSETPOS=4,
        // with the interval added below.
        rule = "FREQ=YEARLY;BYMONTH=" + std::to_string(whole_at(pattern, "month")) + ";BYDAY=" + days +
               ";BYSETPOS=" + set_position(pattern);
    } else {
        // Also reached by a relative type that names no days, as BYSETPOS would have nothing to
        // choose from.
        throw cloud_error("Microsoft Graph: a recurrence pattern of an unknown type");
    }
    rule += ";INTERVAL=" + std::to_string(interval);

    // Any range type other than the two below, or none, leaves the rule without an end.
    const std::string end = text_at(range, "type");
    if (end == "endDate") {
        int year = 0, month = 0, day = 0;
        // The fields must also form a real date, so 2024-02-30 is refused although all three
        // numbers can be read.
        if (std::sscanf(text_at(range, "endDate").c_str(), "%d-%d-%d", &year, &month, &day) != 3 ||
            !is_valid_date_time(year, month, day, 0, 0))
            throw cloud_error("Microsoft Graph: a range without a readable end date");
        // The end date 2024-06-30 gives 20240630 for an all-day series and 20240630T235959 for a
        // timed one. With midnight as the limit, an occurrence at 18:00 on that last day would be
        // lost.
        char until[32];
        // The end date is the series' last day, whole.
        std::snprintf(until, sizeof until, all_day ? "%04d%02d%02d" : "%04d%02d%02dT235959", year, month, day);
        rule += ";UNTIL=" + std::string(until);
    } else if (end == "numbered") {
        rule += ";COUNT=" + std::to_string(whole_at(range, "numberOfOccurrences"));
    }
    return "RRULE:" + rule;
}

// The series of a recurring event: its rule, and its first start on the clock of the range's zone
// (else the zone the event was made in, else the local one). `given` is the start as Graph wrote
// it, in `given_zone`. None when the pattern and range have no iCalendar form.
std::optional<repeating_series> series_of(const nlohmann::json& resource, const wall_clock& given,
                                          const std::string& given_zone, bool all_day, const std::string& local_zone) {
    const auto& recurrence = object_at(resource, "recurrence");
    const auto& range = object_at(recurrence, "range");
    repeating_series series;
    try {
        // A refused pattern ends here as "no series": read_event still returns the event, with its
        // frequency word and interval.
        series.lines = {rule_of(object_at(recurrence, "pattern"), range, all_day)};
    } catch (const cloud_error&) {
        return std::nullopt;
    }
    series.all_day = all_day;
    series.zone = local_zone;
    series.start = given;
    // An all-day series keeps its date as given and the local zone, since moving a midnight
    // between zones could change the day.
    if (!all_day) {
        // The order is the preference: the first name that resolves to a known zone wins, and a
        // missing or unknown one is passed over.
        for (const std::string& name : {text_at(range, "recurrenceTimeZone"), text_at(resource, "originalStartTimeZone")})
            if (auto zone = iana_zone(name)) {
                series.zone = *zone;
                break;
            }
        // The rule's days are meant on the series' clock, so the start must be on it too. A start
        // given as Monday 23:30 UTC in winter is Tuesday 00:30 in Europe/Berlin, and only there
        // does it fit BYDAY=TU.
        series.start = moved(given, given_zone, series.zone);
    }
    return series;
}

// The seconds are written as 00, because the event keeps its start to the minute.
std::string wall_text(int year, int month, int day, int hour, int minute) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:00", year, month, day, hour, minute);
    return text;
}

// A start on the wall clock of `zone` as Graph takes it on create and update: with the zone's
// Windows name, as Graph documents zones; for a zone that has none, moved to UTC.
nlohmann::json graph_time(const outlook_event& event, const std::string& zone) {
    wall_clock at{};
    at.year = event.year;
    at.month = event.month;
    at.day = event.day;
    at.hour = event.hour;
    at.minute = event.minute;
    // With a Windows name the wall clock goes out unchanged and only the zone is named. Otherwise
    // the time itself has to be converted, as the label then says UTC: 10:00 in a zone three hours
    // ahead is sent as 07:00.
    if (const std::optional<std::string> windows = platform::tz::windows_name_of_zone(zone))
        return {{"dateTime", wall_text(at.year, at.month, at.day, at.hour, at.minute)}, {"timeZone", *windows}};
    at = moved(at, zone, "Etc/UTC");
    return {{"dateTime", wall_text(at.year, at.month, at.day, at.hour, at.minute)}, {"timeZone", "UTC"}};
}

}  // namespace

outlook_calendar read_calendar(const nlohmann::json& resource) {
    // Only the id is required; a missing name or owner leaves those texts empty.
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
    // Reads up to the minute and ignores what follows, so "2024-03-05T09:15:00.0000000" gives
    // 09:15. A date without a time fills only three of the five fields and is refused.
    if (std::sscanf(text_at(start, "dateTime").c_str(), "%d-%d-%dT%d:%d", &at.year, &at.month, &at.day, &at.hour,
                    &at.minute) != 5 ||
        !is_valid_date_time(at.year, at.month, at.day, at.hour, at.minute))
        throw cloud_error("Microsoft Graph: an event without a readable start");
    // All-day events have no instant: their date stands as it is.
    bool all_day = resource.contains("isAllDay") && resource["isAllDay"].is_boolean() && resource["isAllDay"].get<bool>();
    // Kept before the move because series_of converts from the zone Graph named; handing it the
    // moved time would shift the start twice.
    const wall_clock given = at;
    if (!all_day) at = moved(at, text_at(start, "timeZone"), zone);
    event.year = at.year;
    event.month = at.month;
    event.day = at.day;
    event.hour = at.hour;
    event.minute = at.minute;

    if (resource.contains("categories") && resource["categories"].is_array())
        for (const auto& category : resource["categories"])
            if (category.is_string()) event.categories.push_back(category.get<std::string>());

    // An event that does not repeat gives an empty object here, and so no type and no recurrence.
    const auto& pattern = object_at(object_at(resource, "recurrence"), "pattern");
    if (!text_at(pattern, "type").empty()) {
        outlook_recurrence recurrence{frequency_word(text_at(pattern, "type")), 1};
        // Taken over unchecked, unlike in rule_of: an interval of 0 stays in the recurrence, but
        // its series is then none.
        if (pattern.contains("interval") && pattern["interval"].is_number_integer())
            recurrence.interval = pattern["interval"].get<int>();
        recurrence.series = series_of(resource, given, text_at(start, "timeZone"), all_day, zone);
        event.recurrence = recurrence;
    }

    if (resource.contains("attendees") && resource["attendees"].is_array()) {
        for (const auto& entry : resource["attendees"]) {
            const auto& address = object_at(entry, "emailAddress");
            // "required" holds unless the entry gives a type of its own.
            outlook_attendee attendee{text_at(address, "name"), text_at(address, "address"), std::nullopt, "required"};
            std::string response = text_at(object_at(entry, "status"), "response");
            // A response of "none" is stored like a missing one, so `response` is set only when
            // there is an actual answer.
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

    // Both fields are needed: minutes that come with the reminder switched off are ignored.
    if (resource.contains("isReminderOn") && resource["isReminderOn"].is_boolean() &&
        resource["isReminderOn"].get<bool>() && resource.contains("reminderMinutesBeforeStart") &&
        resource["reminderMinutesBeforeStart"].is_number_integer())
        event.reminder_minutes = resource["reminderMinutesBeforeStart"].get<int>();

    // Must stay last, since writable reads the fields filled above; one set later would be missing
    // from `stored`. The zone is the one the start was moved to, so the two agree.
    event.stored = writable(event, zone);
    return event;
}

// Location, organizer, recurrence and the attendees' responses are read from Graph but not written
// back here.
nlohmann::json writable(const outlook_event& event, const std::string& zone) {
    nlohmann::json out = {
        {"subject", event.subject},
        {"start", graph_time(event, zone)},
        {"categories", event.categories},
    };
    // Created as an array, so that an event without attendees sends [] and not null.
    auto attendees = nlohmann::json::array();
    for (const auto& attendee : event.attendees)
        attendees.push_back({{"emailAddress", {{"name", attendee.name}, {"address", attendee.address}}},
                             {"type", attendee.type}});
    out["attendees"] = std::move(attendees);
    // Without a reminder both keys are left out; isReminderOn is not sent as false.
    if (event.reminder_minutes) {
        out["isReminderOn"] = true;
        out["reminderMinutesBeforeStart"] = *event.reminder_minutes;
    }
    return out;
}

}  // namespace dalvo::cloud::graph
