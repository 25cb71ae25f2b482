// Whether some files may have changed, told by the kernel rather than found by looking at them:
// a question asked every second of files that almost never change costs one read of a queue that
// the kernel fills as they change, instead of a walk of each path.
#pragma once

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace platform {

class name_watch {
public:
    // Watches the folder of each of `files` for that name.
    explicit name_watch(const std::vector<std::filesystem::path>& files);
    ~name_watch();
    name_watch(const name_watch&) = delete;
    name_watch& operator=(const name_watch&) = delete;

    // True at the first look, and afterwards whenever one of the files may have been made, moved
    // in, written or removed since the previous look. Also true while a folder cannot be watched
    // (it does not exist, it went away, the system's limit is reached): the caller looks itself.
    bool changed();

private:
    struct folder {
        std::set<std::string> names;
        int watch = -1;  // -1: not watched now
    };
    // Watches each folder not watched now; false when one still cannot be.
    bool watch_all();

    int queue_ = -1;
    std::map<std::filesystem::path, folder> folders_;
};

}  // namespace platform
