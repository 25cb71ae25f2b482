/*
 * Lets copies of the program that share a data folder find each other through files: one kind for
 * the lock, one for the wake-up request. Each kind has a place in the data folder and, where one
 * is available, a second in the runtime folder. A later start writes its request with ask_to_show;
 * the running copy polls wake_requests_may_wait and finds the places to look in through
 * wake_requests. The remaining functions word what the user is told when locking or waiting fails.
 */
#include "program/single_copy.hpp"

#include <map>
#include <memory>
#include <mutex>

#include "platform/name_watch.hpp"
#include "platform/paths.hpp"
#include "platform/runtime_files.hpp"

namespace program::single_copy {

namespace {

// Made as a data file is: a link put in its place is replaced, never written through.
bool write_request(const std::filesystem::path& file) {
    try {
        platform::paths::write_file_atomically(file, "hello");
        return true;
    } catch (const std::runtime_error&) {
        // Filesystem errors derive from std::runtime_error, so they end here as false and
        // ask_to_show can try its second place. Other exceptions, such as std::bad_alloc, pass
        // through.
        return false;
    }
}

}  // namespace

std::vector<std::filesystem::path> lock_files(const std::filesystem::path& folder) {
    // The order is relied on: no_lock_message takes the first fault as the data folder's and the
    // second as the runtime folder's.
    std::vector<std::filesystem::path> files{folder / "merivane.lock"};
    if (auto own = platform::runtime_files::for_data_folder(folder, ".lock")) files.push_back(*own);
    return files;
}

bool ask_to_show(const std::filesystem::path& folder) {
    // These names and their order must match those in wake_requests, or the running copy would
    // look in the wrong place.
    if (write_request(folder / "open.pid")) return true;
    const auto own = platform::runtime_files::for_data_folder(folder, ".wake");
    return own && write_request(*own);
}

namespace {

std::string full_path(const std::filesystem::path& folder) {
    std::error_code error;
    const std::filesystem::path full = std::filesystem::absolute(folder, error);
    return (error ? folder : full).lexically_normal().string();
}

}  // namespace

std::string no_lock_message(const std::filesystem::path& folder, const std::vector<std::string>& faults) {
    platform::runtime_files::unusable_folder own = platform::runtime_files::why_no_own_folder();
    if (own.why.empty()) {
        // The runtime folder is there, and its lock file was the second tried.
        if (auto file = platform::runtime_files::for_data_folder(folder, ".lock")) own.folder = file->parent_path();
        // With a single fault there is none for the runtime folder, which is then named without a
        // reason.
        if (faults.size() > 1) own.why = faults[1];
    }
    std::string where = "in the data folder " + full_path(folder);
    if (!faults.empty()) where += " (" + faults.front() + ")";
    if (!own.folder.empty()) {
        where += " nor in " + own.folder.string();
        if (!own.why.empty()) where += " (" + own.why + ")";
    } else if (!own.why.empty()) {
        where += " nor in a folder of your own (" + own.why + ")";
    }
    return "I cannot make sure that this is the only copy of Merivane using your data: no lock can be made " +
           where +
           ". If Merivane is started again while this copy runs, the two copies may each save over the other's "
           "changes. Please make the data folder writable, or remove what is in the way.";
}

std::string still_ending_message(const std::filesystem::path& folder, std::chrono::milliseconds waited) {
    // Whole seconds, cut off rather than rounded: 2999 ms reads as 2.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(waited).count();
    return "Another copy of Merivane is still saving your data in the folder " + full_path(folder) +
           ", and has not finished within " + std::to_string(seconds) +
           " seconds, so this copy does not start. Please start Merivane again once it has ended.";
}

const std::vector<std::filesystem::path>& wake_requests(const std::filesystem::path& folder) {
    static std::mutex mutex;
    static std::map<std::filesystem::path, std::vector<std::filesystem::path>> found;
    std::lock_guard lock(mutex);
    // The path as given is the key, so "data" and "./data" get separate entries. Entries are not
    // erased and map nodes do not move, so the returned reference stays valid after the lock is
    // released.
    auto [place, added] = found.try_emplace(folder);
    if (added) {
        place->second.push_back(folder / "open.pid");
        if (auto own = platform::runtime_files::for_data_folder(folder, ".wake")) place->second.push_back(*own);
    }
    return place->second;
}

bool wake_requests_may_wait(const std::string& folder) {
    static std::mutex mutex;
    static std::string watched;
    static std::unique_ptr<platform::name_watch> watch;
    std::lock_guard lock(mutex);
    // One folder is watched at a time; asking about another replaces the watch.
    if (!watch || watched != folder) {
        watch = std::make_unique<platform::name_watch>(wake_requests(folder));
        // Set only once the new watch exists: if making it throws, the next call tries again.
        watched = folder;
    }
    return watch->changed();
}

}  // namespace program::single_copy
