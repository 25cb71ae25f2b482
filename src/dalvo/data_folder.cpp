#include "dalvo/data_folder.hpp"

#include "persk/persk.hpp"
#include "platform/log.hpp"
#include "platform/paths.hpp"

namespace dalvo {

std::filesystem::path data_folder() {
    return persk::portable == 1 ? std::filesystem::path("data") : platform::paths::user_data_folder();
}

std::filesystem::path choose_data_folder() {
    std::error_code error;
    if (std::filesystem::exists(std::filesystem::symlink_status("data", error))) persk::portable = 1;
    const std::filesystem::path folder = data_folder();
    persk::path = folder.string();
    std::filesystem::create_directories(folder, error);
    if (error) platform::log::get("dalvo")->warn("cannot create the data folder {}: {}", folder.string(), error.message());
    return folder;
}

}  // namespace dalvo
