// The last step of the start-up loader: what the calendar sync records and restores at start.
#pragma once

namespace dalvo {

// Records the machine's time zone in `persk::localtz`, fills `persk::cnames` with the sorted
// English names of `persk::countries`, and restores the saved sign-ins: the Google credentials
// are refreshed and `persk::gao` made on them, the Microsoft account `persk::mao` is made on the
// saved token store; each restored account's button on the Settings screen is relabelled, on the
// toolkit thread. Each of the four steps on its own: a failure is logged and the next step runs.
void load();

// Waits until `load` has ended this run, so that a pull sees the restored sign-ins.
void wait_for_restore();

}  // namespace dalvo
