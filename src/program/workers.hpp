// The worker threads of the program (loader, sync, save, alarm alerts). None is detached: the exit
// waits for every one, so a save or a pull in progress always completes.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace program::workers {

// Runs `body` on a new thread. A failure ends that thread only; it is logged under `name`.
void start(const std::string& name, std::function<void()> body);
// Waits for every thread started so far (and for those they start meanwhile).
void join_all();
// Waits, at most until `deadline`, until no thread of one of `names` runs; without joining any.
// False when one still runs at the deadline.
bool wait_for(const std::vector<std::string>& names, std::chrono::steady_clock::time_point deadline);
// Threads started and not yet finished.
int running();

}  // namespace program::workers
