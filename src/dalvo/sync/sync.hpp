// The pull of the chosen Google and Outlook calendars into the event store.
#pragma once

#include "dalvo/cloud/json_api.hpp"

namespace dalvo {

// One pull: the chosen Outlook calendars when a Microsoft account is signed in, then the chosen
// Google calendars when a Google account is, then the upkeep of the store (`fix_events`,
// `cleanup`), `persk::refresh` and events.dat. The body of the sync thread that the clock tick
// starts. It waits for the loader to have put the stored events in place and restored the
// sign-ins, and for a pull still running to end.
//
// Failures stay where they happen: an event that cannot be read is left out, a calendar that
// cannot be read (after the retries of throttling and outages) is skipped, both logged, and the
// rest is stored. A calendar read whole and known complete also tells what was deleted there
// while no pull looked: a copy the store links to that it no longer lists is deleted, but only
// when it was read in that very calendar of that account before (Google calendar ids are that
// already; Outlook calendars are known by name, so where each copy was read is kept beside the
// store, `outlook_homes`). A copy whose calendar is not known is read by its id, a few a pull. A
// Google read is complete when every page came with its items and the last carried Google's
// sync token. A chosen calendar that the account no longer has is dropped from the chosen
// ones. `persk::lms` moves on only when every chosen Google calendar was read completely. An
// account whose saved sign-in is refused for good is signed out.
void sync();
// The same pull, meeting throttling and outages with `patience` (`sync` is patient).
void sync_with(const cloud::retry_policy& patience);

}  // namespace dalvo
