#include "dalvo/data_folder.hpp"

#include <mutex>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "persk/persk.hpp"
#include "platform/log.hpp"
#include "platform/paths.hpp"

namespace dalvo {

namespace {

// One problem: the folder's full path, the file ("" for the folder itself) and why.
struct unwritable {
    std::string folder;
    std::string file;
    std::string why;
};

std::mutex unwritable_mutex;
unwritable_listener listener;
// What the listener has heard of: folders that cannot be made, and files by their full path.
std::set<std::string> told;
// Problems met before it was installed.
std::vector<unwritable> untold;

std::string full_path(const std::filesystem::path& path) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    return (error ? path : absolute).lexically_normal().string();
}

void report(unwritable problem) {
    platform::log::get("dalvo")->warn("cannot save {} in {}: {}", problem.file.empty() ? "anything" : problem.file,
                                      problem.folder, problem.why);
    unwritable_listener call;
    {
        std::lock_guard lock(unwritable_mutex);
        // A folder that cannot be made has been told for every file in it.
        if (told.count(problem.folder)) return;
        const std::string key = problem.file.empty() ? problem.folder : problem.folder + "/" + problem.file;
        if (!told.insert(key).second) return;
        if (!listener) {
            untold.push_back(std::move(problem));
            return;
        }
        call = listener;
    }
    call(problem.folder, problem.file, problem.why);
}

}  // namespace

void on_unwritable_folder(unwritable_listener installed) {
    std::vector<unwritable> waiting;
    unwritable_listener call;
    {
        std::lock_guard lock(unwritable_mutex);
        listener = std::move(installed);
        if (!listener) return;
        waiting = std::exchange(untold, {});
        call = listener;
    }
    for (const unwritable& problem : waiting) call(problem.folder, problem.file, problem.why);
}

void report_unwritable_folder(const std::filesystem::path& folder, const std::string& why) {
    report({full_path(folder), "", why});
}

void report_unwritable_file(const std::filesystem::path& file, const std::string& why) {
    report({full_path(file.parent_path()), file.filename().string(), why});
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
