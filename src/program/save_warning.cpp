#include "program/save_warning.hpp"

#include <mutex>
#include <optional>
#include <utility>

#include <wx/app.h>
#include <wx/msgdlg.h>

#include "dalvo/data_folder.hpp"
#include "program/modal.hpp"

namespace program {

namespace {

std::mutex mutex;
// A report heard on a worker thread, for the toolkit thread to show.
std::optional<std::string> waiting;

void heard(const std::string& folder, const std::string& /*why*/) {
    {
        std::lock_guard lock(mutex);
        waiting = folder;
    }
    // Shown from the event loop, never from inside the save that met the problem (it may hold
    // the shared state's lock); the start and the end show what is waiting themselves.
    if (wxTheApp) wxTheApp->CallAfter([] { show_unwritable_folder_message(); });
}

}  // namespace

void watch_for_unwritable_folder() { dalvo::on_unwritable_folder(heard); }

std::string unwritable_folder_message(const std::string& folder) {
    return "I cannot save anything in the folder " + folder +
           ". Your settings, alarms, notes and events will be lost when you exit. Please check that the folder "
           "can be written to and that the disk is not full.";
}

void show_unwritable_folder_message() {
    std::optional<std::string> folder;
    {
        std::lock_guard lock(mutex);
        folder = std::exchange(waiting, std::nullopt);
    }
    if (folder) dialogs().message(unwritable_folder_message(*folder), "Cannot save.", wxOK | wxICON_WARNING);
}

}  // namespace program
