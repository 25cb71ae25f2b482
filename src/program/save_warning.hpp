// Telling the user that nothing can be saved: once, when the data folder first turns out not to
// be writable (at the start, at a save during the run or at the exit), in a message box that
// names the folder. The program goes on running.
#pragma once

#include <string>

namespace program {

// Listens for the data module's reports of a folder that cannot be made or written.
void watch_for_unwritable_folder();

// The message for `folder`.
std::string unwritable_folder_message(const std::string& folder);

// Shows the message of a report that has not been shown yet (reports are shown from the event
// loop). Toolkit thread only; the start calls it once the window exists, the end once its
// workers are done.
void show_unwritable_folder_message();

}  // namespace program
