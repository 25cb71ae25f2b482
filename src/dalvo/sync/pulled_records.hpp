// Cloud events as records of the store: a Google item or an Outlook event becomes one
// `event_record`, built through `new_event` without cloud copies.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "dalvo/cloud/outlook_event.hpp"
#include "persk/types.hpp"

namespace dalvo {

// A start as the wall-clock numbers written in its text.
struct wall_start {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0;
    bool operator==(const wall_start&) const = default;
};

// The start of a Google item's start text, as written: "2024-03-05T10:30:00+02:00" is 10:30 and
// "2024-03-05T08:30:00Z" 08:30 on 5 March 2024; seconds and offsets are dropped, and an all-day
// "2024-03-05" starts at 00:01. Throws when the text gives no valid date and time.
wall_start google_start(const std::string& text);

// A deleted event as an incremental list returns it: a stub without the event's parts.
bool is_cancelled(const nlohmann::json& item);

// The record of one Google item of calendar `calendar_id`. Throws when the item lacks its start,
// summary, organiser (with its email) or id, or one of them cannot be read.
persk::event_record google_record(const nlohmann::json& item, const std::string& calendar_id);

// The record of one event of the Outlook calendar `calendar`.
persk::event_record outlook_record(const cloud::outlook_event& event, const cloud::outlook_calendar& calendar);

}  // namespace dalvo
