// Settings the implementer supplies: merivane.conf (lines "key = value") in the data folder,
// each overridden by the environment variable MERIVANE_<KEY>.
#pragma once

#include <filesystem>
#include <string>

namespace platform::config {

// Reads merivane.conf from `data_folder` (a missing file leaves the defaults).
void load(const std::filesystem::path& data_folder);
// The value of `key`: environment, then the file, then the built-in default.
std::string get(const std::string& key);

}  // namespace platform::config
