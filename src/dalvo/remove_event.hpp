// Deleting an event's copies in one cloud service; the local record is the caller's affair.
#pragma once

#include <string>

#include "persk/types.hpp"

namespace dalvo {

// `what` is "google" or "microsoft"; any other word does nothing, and so does a service that is
// not signed in. Outlook copies are found by the record's links; a record without any link falls
// back to the first event of each of its calendars with its title and start. Google copies are
// deleted by their links; a bare calendar id names no copy and sends nothing. A failing request
// ends the call with its failure; the deletions before it stay done.
void remove_event(const persk::event_record& id, const std::string& what);

// What a deletion of all of a record's cloud copies left behind.
struct copies_left {
    // The record linked to the copies still there: the links (and, for a record without Outlook
    // links, the Outlook calendar names) of the copies whose deletion failed.
    persk::event_record record;
    bool google_failed = false;
    bool outlook_failed = false;
    bool complete() const { return !google_failed && !outlook_failed; }
};

// Deletes the record's copies one at a time, Google first, as remove_event does with "google"
// then "microsoft", but a copy that cannot be deleted neither stops the others nor is forgotten:
// it stays linked in the result, so that deleting again tries it again. A copy that is already
// gone counts as deleted; a service that is not signed in deletes nothing and fails nothing.
copies_left remove_copies(const persk::event_record& record);

}  // namespace dalvo
