// The new-event sound of the pull.
#pragma once

namespace dalvo {

// Plays sounds/new_event.ogg on the shared short-sound handle while `persk::event_notify` is on,
// at most once a minute: after it plays, `persk::last_notify` holds the time before which it stays
// silent. A sound that cannot be played throws and leaves `last_notify` as it was.
void notify_event();

}  // namespace dalvo
