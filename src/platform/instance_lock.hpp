// One running copy per data folder: an exclusive lock on a file, held for the whole run. The lock
// goes with the process, so one left by a killed copy stops no later start.
//
// The lock file's bytes: byte 0 is held for the whole run, until every file is saved; byte 1 while
// the copy runs and is not ending; byte 2 by the one start that waits for an ending copy, so that
// starts made at once wait one after the other. Bytes 0 and 1 are taken together.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace platform::instance_lock {

enum class outcome {
    taken,           // this process holds the lock (also when it already did)
    held_elsewhere,  // another running process holds it
    still_ending,    // the process that holds it was ending, and had not ended when the wait ended
    unavailable,     // no lock file can be opened for writing and locked
};

// What a start does when the copy that holds the lock is ending.
struct ending_wait {
    std::chrono::milliseconds longest{std::chrono::seconds(60)};
    // Called once, as the wait begins.
    std::function<void()> on_wait;
};

// Takes the lock in the first of `files` that can be opened for writing (created when missing,
// a link in its place replaced) and locked; `faults`, when given, gets what kept each file tried
// before from being used. A copy that runs holds it: held_elsewhere at once. A copy that is ending holds it:
// waits on the lock for its end, at most `wait.longest`. Held until `release` or the end of the
// process; the descriptor is not passed on to programs this process starts.
outcome take(const std::vector<std::filesystem::path>& files, const ending_wait& wait = {},
             std::vector<std::string>* faults = nullptr);

// This copy is ending: a start that finds the lock held from now on waits for its release.
void mark_ending();

// Lets the lock go (nothing when none is held).
void release();

}  // namespace platform::instance_lock
