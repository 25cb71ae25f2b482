// The worker threads of the program (loader, sync, save, alarm alerts). None is detached: the exit
// waits for every one, so a save or a pull in progress always completes.
#pragma once

#include <functional>
#include <string>

namespace program::workers {

// Runs `body` on a new thread. A failure ends that thread only; it is logged under `name`.
void start(const std::string& name, std::function<void()> body);
// Waits for every thread started so far (and for those they start meanwhile).
void join_all();
// Threads started and not yet finished.
int running();

}  // namespace program::workers
