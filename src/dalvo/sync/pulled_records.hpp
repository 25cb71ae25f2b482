// Cloud events as records of the store: a Google item or an Outlook event becomes one
// `event_record`, built through `new_event` without cloud copies, with the location it came with.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "dalvo/cloud/outlook_event.hpp"
#include "persk/types.hpp"
#include "platform/timezones.hpp"

namespace dalvo {

// A start as wall-clock numbers.
struct wall_start {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0;
    bool operator==(const wall_start&) const = default;
};

// A Google start text as written: "2024-03-05T10:30:00+02:00" is 10:30 on 5 March 2024 at the
// offset +120 minutes, "2024-03-05T08:30:00Z" 08:30 at offset 0, "2024-03-05T08:30:00" 08:30 with
// no offset, and the all-day "2024-03-05" 00:01 with no offset. Seconds are dropped. Throws when
// the text gives no valid date and time.
struct google_time {
    wall_start wall;
    std::optional<int> offset_minutes;
    bool all_day = false;
};
google_time read_google_time(const std::string& text);
// The instant a start names when it was written with an offset (or "Z"); none for a wall time alone.
std::optional<std::chrono::sys_seconds> offset_instant(const google_time& at);
platform::tz::local_time as_local(const wall_start& at);

// The start of a Google item (its `start` map) on the wall clock of `local_zone`: a `dateTime`
// with an offset is that instant; one without is read in the map's `timeZone` when it names a
// zone, else taken as written; an all-day `date` stays its date, at 00:01.
wall_start google_start(const nlohmann::json& start, const std::string& local_zone);

// A deleted event as an incremental list returns it: a stub without the event's parts.
bool is_cancelled(const nlohmann::json& item);

// The record of one Google item of calendar `calendar_id`, its start on the wall clock of
// `local_zone`. An item without `summary` has the empty title; the repetition is that of the first
// `RRULE:` line of `recurrence`, none when there is none or it cannot be read. Throws when the item
// lacks its start, organiser (with its email) or id, or one of them cannot be read.
persk::event_record google_record(const nlohmann::json& item, const std::string& calendar_id,
                                  const std::string& local_zone);

// The record of one event of the Outlook calendar `calendar`.
persk::event_record outlook_record(const cloud::outlook_event& event, const cloud::outlook_calendar& calendar);

}  // namespace dalvo
