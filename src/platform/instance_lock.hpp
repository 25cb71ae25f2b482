// One running copy per data folder: an exclusive lock on a file in it, held for the whole run.
// The lock goes with the process, so one left by a killed copy stops no later start.
#pragma once

#include <filesystem>

namespace platform::instance_lock {

enum class outcome {
    taken,           // this process holds the lock (also when it already did)
    held_elsewhere,  // another running process holds it
    unavailable,     // the lock file cannot be opened (a folder that cannot be written)
};

// Takes the lock on `file` (created when missing) without waiting. Held until `release` or the
// end of the process; the descriptor is not passed on to programs this process starts.
outcome take(const std::filesystem::path& file);

// Lets the lock go (nothing when none is held).
void release();

}  // namespace platform::instance_lock
