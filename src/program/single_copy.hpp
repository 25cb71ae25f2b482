// Where the copy that runs on a data folder holds its lock and hears a later start's wake-up
// request. In the folder itself while files can be made there; else in the user's own runtime
// folder, so that a read-only data folder still has one copy, which a later start still wakes.
#pragma once

#include <filesystem>
#include <vector>

namespace program::single_copy {

// The lock files to try, in order.
std::vector<std::filesystem::path> lock_files(const std::filesystem::path& folder);

// The wake-up request: open.pid in the folder, else its file in the runtime folder. False when
// neither can be written.
bool ask_to_show(const std::filesystem::path& folder);

// Where the copy that runs looks for a request, in order (found once per folder).
const std::vector<std::filesystem::path>& wake_requests(const std::filesystem::path& folder);

}  // namespace program::single_copy
