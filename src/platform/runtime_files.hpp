// Files that stand for a data folder in a folder of this user's own ($XDG_RUNTIME_DIR, else one
// made for this user in the temporary folder): they can be made whatever the data folder allows,
// a read-only one included, and no other user can make or change them.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform::runtime_files {

// The file of `data_folder` with the ending `suffix` (".lock", ".wake"), named by the folder's
// full path, so that every way of naming one folder gives the same file. None when no folder of
// this user's own can be had.
std::optional<std::filesystem::path> for_data_folder(const std::filesystem::path& data_folder,
                                                     std::string_view suffix);

// The folder of this user's own that cannot be had, and why ("it belongs to another user");
// both empty when one can.
struct unusable_folder {
    std::filesystem::path folder;
    std::string why;
};
unusable_folder why_no_own_folder();

}  // namespace platform::runtime_files
