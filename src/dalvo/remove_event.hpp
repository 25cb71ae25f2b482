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

}  // namespace dalvo
