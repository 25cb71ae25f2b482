// Sends a change the user made to an event's attendees back to the event's cloud copies.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "dalvo/cloud/outlook_event.hpp"
#include "persk/types.hpp"

namespace dalvo {

// `event` is the record as the caller holds it, `pos` where the caller found it in `persk::events`,
// `what` the changed field: "attenders", the one field that goes back.
//
// Google (signed in, for each linked copy): the copy is read, then patched with the attendee list,
// notices going to every attendee; Google's word "accepted" replaces "attending" in the list.
// Outlook (signed in, for each linked copy): the copy that the link names, or else the one
// `trackdown_microsoft` finds, gets the attendees' addresses it does not have yet, and is saved.
//
// Only the attendee list (and a link that was found again) of the stored record changes: the
// record equal to `event` at `pos`, else the first one equal to it; when a pull has replaced or
// removed it meanwhile, the local change is dropped. `event` itself gets the same changes.
// Failures reach the caller; what was sent before the failure stays sent.
void update_event(persk::event_record& event, std::size_t pos, const std::string& what);

// The Outlook copy of `event` looked up by title and date (the hour is not compared) in the
// calendars of its Outlook links, the first match winning. The matching link of `event` is made
// to name the copy found. None when no calendar holds a match, or when signed out of Microsoft.
std::optional<cloud::outlook_event> trackdown_microsoft(persk::event_record& event);

}  // namespace dalvo
