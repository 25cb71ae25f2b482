// The pull of the chosen Google and Outlook calendars into the event store.
#pragma once

namespace dalvo {

// One pull: the chosen Outlook calendars when a Microsoft account is signed in, then the chosen
// Google calendars when a Google account is, then the upkeep of the store (`fix_events`,
// `cleanup`), `persk::refresh` and events.dat. The body of the sync thread that the clock tick
// starts. It waits for the loader to have put the stored events in place and restored the
// sign-ins, and for a pull still running to end. A failure ends the pull without a message and changes nothing: the store,
// events.dat and `persk::lms` stay as they were.
void sync();

}  // namespace dalvo
