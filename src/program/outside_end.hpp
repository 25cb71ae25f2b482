// The ends that come from outside the window: a termination signal (a shutdown, a logout, a kill,
// a closed terminal, Ctrl+C) ends the program as "Exit!" does, and the display's loss saves what
// "Exit!" saves before the process goes. Either end is bounded in time.
#pragma once

#include <chrono>

class Mywin;

namespace program::outside_end {

// How long an end asked for from outside may take, its save included: past it the process ends
// where it stands (every file is then the old one or the new one, whole). systemd, and the
// session managers that end a session through it, wait 90 s after SIGTERM before SIGKILL; a
// minute leaves a margin on a loaded machine.
constexpr std::chrono::seconds longest_end{60};

// From now on the termination signals are heard: once the main window exists they end its run as
// "Exit!" does; before that (or after its end) they end the process as they always would.
void hear_signals();

// From now on the termination signals and the display's loss end `window`'s run.
void listen(Mywin* window);

// Whether the end was asked for from outside: nobody is there to read a message then.
bool asked();

// The end of `window`'s run is over: the bound no longer applies, and no later signal reaches it.
void done(Mywin* window);

}  // namespace program::outside_end
