/*
 * Puts an event record into the Google and Outlook calendars it names and writes the new ids back
 * into the record. Google gets one JSON resource, built once and inserted per link; Outlook gets a
 * separate event per calendar name, which the client converts and saves. Copies are made one after
 * another, so a throw midway leaves the ids of the earlier ones in the record.
 */
#include "dalvo/cloud_copies.hpp"

#include <cstdio>
#include <mutex>

#include <date/date.h>
#include <nlohmann/json.hpp>

#include "dalvo/cloud/google_calendar_client.hpp"
#include "dalvo/cloud/microsoft_calendar_client.hpp"
#include "platform/timezones.hpp"

namespace dalvo {

namespace {

// "2024-03-01T19:30:00": a local date and time without offset.
std::string local_date_time(date::local_seconds moment) {
    // Rounds down to midnight, so the remainder is a time of day from 0 to under 24 hours, even
    // for dates before 1970.
    const auto day = date::floor<date::days>(moment);
    const date::year_month_day ymd{day};
    const date::hh_mm_ss time{moment - day};
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                  static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                  static_cast<int>(time.seconds().count()));
    return text;
}

std::string copy_zone() {
    {
        // The inner block frees the mutex before the machine's zone is looked up.
        std::lock_guard lock(persk::state_mutex);
        if (persk::localtz) return *persk::localtz;
    }
    // Before the start-up restore has recorded it, the machine's own zone is the same answer.
    return platform::tz::machine_zone();
}

nlohmann::json google_resource(const persk::event_record& record) {
    const date::local_seconds start = date::local_days{date::year{record.year} / record.month / record.day} +
                                      std::chrono::hours{record.hour} + std::chrono::minutes{record.minute};
    const std::string zone = copy_zone();
    nlohmann::json attendees = nlohmann::json::array();
    for (const persk::attendee_entry& attendee : record.attenders) {
        nlohmann::json entry{{"email", attendee.email}, {"responseStatus", attendee.responseStatus}};
        // Left out when unset, so that unknown is not sent as false.
        if (attendee.self) entry["self"] = *attendee.self;
        attendees.push_back(std::move(entry));
    }
    // The end is one hour later by the wall clock and carries into the next day: a start at 23:30
    // ends at 00:30 on the following date.
    return {{"summary", record.text},
            {"description", record.text},
            {"start", {{"dateTime", local_date_time(start)}, {"timeZone", zone}}},
            {"end", {{"dateTime", local_date_time(start + std::chrono::hours{1})}, {"timeZone", zone}}},
            {"attendees", std::move(attendees)}};
}

}  // namespace

void make_google_copies(persk::event_record& record, cloud::google_calendar_client& google) {
    const nlohmann::json resource = google_resource(record);
    for (persk::cloud_link& link : record.gc) {
        // "sendUpdates=all": the service tells every attendee.
        const nlohmann::json created = google.events_insert(link.calendar, resource, "all");
        // `link` is a reference, so the id lands in the record itself; at() throws when the answer
        // has no id.
        link.event_id = created.at("id").get<std::string>();
    }
}

void make_outlook_copies(persk::event_record& record, cloud::microsoft_calendar_client& microsoft) {
    for (const std::string& name : record.mc) {
        // Looks the name up before anything is created in that calendar; an unknown name throws
        // and ends the loop.
        cloud::outlook_event copy = microsoft.new_event(microsoft.calendar(name));
        copy.subject = record.text;
        copy.year = record.year;
        copy.month = record.month;
        copy.day = record.day;
        copy.hour = record.hour;
        copy.minute = record.minute;
        // The day-before reminder has no place in an Outlook event; the hour before wins over 15 minutes.
        if (record.reminders.size() > 0 && record.reminders[0]) copy.reminder_minutes = 15;
        // Tested second so that it overrides: both flags give 60, the first alone 15, neither
        // leaves the reminder unset. The size checks allow for a shorter list.
        if (record.reminders.size() > 1 && record.reminders[1]) copy.reminder_minutes = 60;
        for (const persk::attendee_entry& attendee : record.attenders)
            copy.attendees.push_back({"", attendee.email, std::nullopt});
        microsoft.save(copy);
        // Must follow save(), which fills object_id from Graph's answer; before that it is empty.
        record.microsoft_id.push_back({name, copy.object_id});
    }
}

}  // namespace dalvo
