// What the kernel says of the file locks on a file, for tests of the start's lock.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace test_support {

// Whether a process waits for a lock on `file` now, as the kernel lists the locks.
inline bool someone_waits_for(const std::filesystem::path& file) {
    struct stat about {};
    if (::stat(file.c_str(), &about) != 0) return false;
    std::ifstream locks("/proc/locks");
    const std::string inode = ":" + std::to_string(about.st_ino);
    for (std::string line; std::getline(locks, line);) {
        if (line.find("->") == std::string::npos) continue;
        std::istringstream fields(line);
        for (std::string field; fields >> field;)
            if (field.size() > inode.size() && field.ends_with(inode)) return true;
    }
    return false;
}

}  // namespace test_support
