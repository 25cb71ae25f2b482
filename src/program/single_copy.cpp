#include "program/single_copy.hpp"

#include <fstream>
#include <map>
#include <mutex>

#include "platform/runtime_files.hpp"

namespace program::single_copy {

namespace {

bool write_request(const std::filesystem::path& file) {
    std::ofstream request(file, std::ios::binary | std::ios::trunc);
    request << "hello";
    request.close();
    return static_cast<bool>(request);
}

}  // namespace

std::vector<std::filesystem::path> lock_files(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> files{folder / "merivane.lock"};
    if (auto own = platform::runtime_files::for_data_folder(folder, ".lock")) files.push_back(*own);
    return files;
}

bool ask_to_show(const std::filesystem::path& folder) {
    if (write_request(folder / "open.pid")) return true;
    const auto own = platform::runtime_files::for_data_folder(folder, ".wake");
    return own && write_request(*own);
}

const std::vector<std::filesystem::path>& wake_requests(const std::filesystem::path& folder) {
    static std::mutex mutex;
    static std::map<std::filesystem::path, std::vector<std::filesystem::path>> found;
    std::lock_guard lock(mutex);
    auto [place, added] = found.try_emplace(folder);
    if (added) {
        place->second.push_back(folder / "open.pid");
        if (auto own = platform::runtime_files::for_data_folder(folder, ".wake")) place->second.push_back(*own);
    }
    return place->second;
}

}  // namespace program::single_copy
