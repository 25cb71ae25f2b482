// The folder of the data files.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace dalvo {

// Chooses this run's data folder: `data` in the current folder when an entry of that name
// exists (portable use), else the per-user data folder. Sets `persk::portable` and `persk::path`,
// creates every missing level (a failure is logged; the files then fail to write one by one)
// and returns the folder.
std::filesystem::path choose_data_folder();

// The data folder that `persk::portable` stands for.
std::filesystem::path data_folder();

// Told when the data folder cannot be made, or a data file cannot be written in it: the folder's
// full path, the file's name (empty when the folder itself cannot be made) and why. What the user
// changes in it can then not be kept, and the user must hear of it.
using unwritable_listener =
    std::function<void(const std::string& folder, const std::string& file, const std::string& why)>;
// Installs the one listener. It hears of each file once, on the thread that met the problem, and
// of nothing more in a folder that cannot be made; at once of what was met before it was installed.
void on_unwritable_folder(unwritable_listener listener);
// Reports that `folder` cannot be made (logged in any case).
void report_unwritable_folder(const std::filesystem::path& folder, const std::string& why);
// Reports that `file` cannot be written in its folder (logged in any case).
void report_unwritable_file(const std::filesystem::path& file, const std::string& why);

}  // namespace dalvo
