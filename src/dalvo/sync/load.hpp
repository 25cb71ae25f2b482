// The last step of the start-up loader: what the calendar sync records and restores at start.
#pragma once

namespace dalvo {

// Records the machine's time zone in `persk::localtz` and fills `persk::cnames` with the
// sorted English names of `persk::countries`; each step on its own, a failure is logged.
void load();

}  // namespace dalvo
