// The folder of the data files.
#pragma once

#include <filesystem>

namespace dalvo {

// Chooses this run's data folder: `data` in the current folder when an entry of that name
// exists (portable use), else the per-user data folder. Sets `persk::portable` and `persk::path`,
// creates every missing level (a failure is logged; the files then fail to write one by one)
// and returns the folder.
std::filesystem::path choose_data_folder();

// The data folder that `persk::portable` stands for.
std::filesystem::path data_folder();

}  // namespace dalvo
