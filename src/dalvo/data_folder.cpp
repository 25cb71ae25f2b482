#include "dalvo/data_folder.hpp"

#include <mutex>
#include <optional>
#include <set>
#include <utility>

#include "persk/persk.hpp"
#include "platform/log.hpp"
#include "platform/paths.hpp"

namespace dalvo {

namespace {

std::mutex unwritable_mutex;
unwritable_listener listener;
// Folders whose problem the listener has heard of, and a problem met before it was installed.
std::set<std::string> told;
std::optional<std::pair<std::string, std::string>> untold;

}  // namespace

void on_unwritable_folder(unwritable_listener installed) {
    std::optional<std::pair<std::string, std::string>> waiting;
    unwritable_listener call;
    {
        std::lock_guard lock(unwritable_mutex);
        listener = std::move(installed);
        if (!listener || !untold) return;
        waiting = std::exchange(untold, std::nullopt);
        told.insert(waiting->first);
        call = listener;
    }
    call(waiting->first, waiting->second);
}

void report_unwritable_folder(const std::filesystem::path& folder, const std::string& why) {
    platform::log::get("dalvo")->warn("cannot save in {}: {}", folder.string(), why);
    unwritable_listener call;
    {
        std::lock_guard lock(unwritable_mutex);
        if (told.count(folder.string())) return;
        if (!listener) {
            if (!untold) untold.emplace(folder.string(), why);
            return;
        }
        told.insert(folder.string());
        call = listener;
    }
    call(folder.string(), why);
}

std::filesystem::path data_folder() {
    return persk::portable == 1 ? std::filesystem::path("data") : platform::paths::user_data_folder();
}

std::filesystem::path choose_data_folder() {
    std::error_code error;
    if (std::filesystem::exists(std::filesystem::symlink_status("data", error))) persk::portable = 1;
    const std::filesystem::path folder = data_folder();
    persk::path = folder.string();
    std::filesystem::create_directories(folder, error);
    if (error) report_unwritable_folder(folder, "cannot create it: " + error.message());
    return folder;
}

}  // namespace dalvo
