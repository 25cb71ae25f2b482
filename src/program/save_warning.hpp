// Telling the user what cannot be saved: once for each data file that turns out not to be
// writable (at the start, at a save during the run or at the exit), or once when the data folder
// itself cannot be made, in a message box that names the folder's full path and the files. The
// program goes on running.
#pragma once

#include <string>
#include <vector>

namespace program {

// Listens for the data module's reports of a folder that cannot be made or a file that cannot be
// written in it.
void watch_for_unwritable_folder();

// The message for `files` of `folder` (its full path) that could not be written; with no files,
// the message for a folder that cannot be made, in which nothing can be saved.
std::string unwritable_folder_message(const std::string& folder, const std::vector<std::string>& files);

// Shows the messages of reports that have not been shown yet, one per folder, the files met
// together in one (reports are shown from the event loop). Toolkit thread only; the start calls
// it once the window exists, the end once its workers are done.
void show_unwritable_folder_message();

}  // namespace program
