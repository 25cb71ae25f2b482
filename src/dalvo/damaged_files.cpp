#include "dalvo/damaged_files.hpp"

#include <chrono>
#include <mutex>
#include <set>
#include <stdexcept>

#include <date/date.h>

#include "platform/log.hpp"
#include "platform/paths.hpp"

namespace dalvo {

namespace {

std::mutex mutex;
// Files noted damaged whose original is not kept aside yet.
std::set<std::filesystem::path> damaged;

std::filesystem::path key_of(const std::filesystem::path& file) {
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(file, error);
    return (error ? file : absolute).lexically_normal();
}

// "events.dat.damaged", or with the time of this save when an earlier one holds that name.
std::filesystem::path aside_name(const std::filesystem::path& file, int attempt) {
    std::filesystem::path aside = file;
    aside += ".damaged";
    if (attempt == 0) return aside;
    aside += "-" + date::format("%Y-%m-%d-%H%M%S", date::floor<std::chrono::seconds>(std::chrono::system_clock::now()));
    if (attempt > 1) aside += "-" + std::to_string(attempt);
    return aside;
}

}  // namespace

void note_damaged(const std::filesystem::path& file, const std::string& what) {
    {
        std::lock_guard lock(mutex);
        damaged.insert(key_of(file));
    }
    platform::log::get("dalvo")->warn("{} did not read whole: {}; it is kept aside before it is written again",
                                      file.filename().string(), what);
}

void keep_damaged_aside(const std::filesystem::path& file) {
    std::lock_guard lock(mutex);
    const auto noted = damaged.find(key_of(file));
    if (noted == damaged.end()) return;
    std::error_code error;
    // Only a file can be kept; anything else in its place is not ours to copy.
    if (!std::filesystem::is_regular_file(file, error)) {
        damaged.erase(noted);
        return;
    }
    const std::string original = platform::paths::read_file(file);
    for (int attempt = 0;; ++attempt) {
        const std::filesystem::path aside = aside_name(file, attempt);
        if (platform::paths::write_new_file(aside, original)) {
            platform::log::get("dalvo")->warn("{} kept as {}", file.filename().string(), aside.filename().string());
            break;
        }
        if (attempt > 100) throw std::runtime_error("no free name to keep " + file.string() + " aside");
    }
    damaged.erase(noted);
}

}  // namespace dalvo
