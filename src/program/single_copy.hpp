// Where the copy that runs on a data folder holds its lock and hears a later start's wake-up
// request. In the folder itself while files can be made there; else in the user's own runtime
// folder, so that a read-only data folder still has one copy, which a later start still wakes.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace program::single_copy {

// The lock files to try, in order.
std::vector<std::filesystem::path> lock_files(const std::filesystem::path& folder);

// The wake-up request: open.pid in the folder, else its file in the runtime folder. False when
// neither can be written.
bool ask_to_show(const std::filesystem::path& folder);

// Where the copy that runs looks for a request, in order (found once per folder).
const std::vector<std::filesystem::path>& wake_requests(const std::filesystem::path& folder);

// Whether a request of `folder` may have been made since the last time this was asked: true at
// the first question about a folder, and when the kernel tells of one of its request files made,
// moved in or written, or cannot tell. The copy that runs asks every second, and a look at each
// file every second costs a walk of its path each.
bool wake_requests_may_wait(const std::string& folder);

// The message of a start that runs without a lock: it names the data folder `folder` and the
// runtime folder, and what kept each from taking the lock (`faults`, in the order of `lock_files`).
std::string no_lock_message(const std::filesystem::path& folder, const std::vector<std::string>& faults);

// The message of a start that waited `waited` for a copy that is ending, in vain.
std::string still_ending_message(const std::filesystem::path& folder, std::chrono::milliseconds waited);

}  // namespace program::single_copy
