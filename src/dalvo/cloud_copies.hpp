// Copies of a new event in the signed-in cloud calendars (used by new_event).
#pragma once

#include "persk/persk.hpp"

namespace dalvo {

// One insert per entry of `record.gc`, in order; each entry becomes the link of its copy.
void make_google_copies(persk::event_record& record, cloud::google_calendar_client& google);
// One saved event per calendar of `record.mc`, in order; each link is appended to `microsoft_id`.
void make_outlook_copies(persk::event_record& record, cloud::microsoft_calendar_client& microsoft);

}  // namespace dalvo
