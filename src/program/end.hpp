// Ending the run: the event loop is left, every worker finishes, then the window goes.
#pragma once

class Mywin;

namespace program {

// Leaves the toolkit's event loop (nothing when none runs, as in tests).
void leave_event_loop();
// pid.pid goes with the end, unless a later copy has written its own id since.
void remove_own_pid();
// Waits for every worker thread, then destroys `window`. Called once the event loop is over.
void finish(Mywin* window);

}  // namespace program
