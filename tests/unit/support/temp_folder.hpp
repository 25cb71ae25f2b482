// A fresh folder for one test, removed with everything in it when the test ends.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>

#include <unistd.h>

namespace test_support {

class temp_folder {
public:
    temp_folder() {
        static int next = 0;
        folder_ = std::filesystem::temp_directory_path() /
                  ("merivane-test-" + std::to_string(::getpid()) + "-" + std::to_string(next++));
        std::filesystem::create_directories(folder_);
    }
    ~temp_folder() {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    temp_folder(const temp_folder&) = delete;
    temp_folder& operator=(const temp_folder&) = delete;

    std::string path(const std::string& name) const { return (folder_ / name).string(); }

private:
    std::filesystem::path folder_;
};

}  // namespace test_support
