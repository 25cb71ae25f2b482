#include "program/save_warning.hpp"

#include <algorithm>
#include <map>
#include <mutex>
#include <utility>

#include <wx/app.h>
#include <wx/msgdlg.h>

#include "dalvo/data_folder.hpp"
#include "program/modal.hpp"

namespace program {

namespace {

// Reports heard (on any thread) for the toolkit thread to show: by folder, the files that could
// not be written, or none when the folder itself cannot be made.
struct unshown {
    bool whole_folder = false;
    std::vector<std::string> files;
};
std::mutex mutex;
std::map<std::string, unshown> waiting;

void heard(const std::string& folder, const std::string& file, const std::string& /*why*/) {
    {
        std::lock_guard lock(mutex);
        unshown& report = waiting[folder];
        if (file.empty()) {
            report.whole_folder = true;
        } else {
            report.files.push_back(file);
        }
    }
    // Shown from the event loop, never from inside the save that met the problem (it may hold
    // the shared state's lock); the start and the end show what is waiting themselves.
    if (wxTheApp) wxTheApp->CallAfter([] { show_unwritable_folder_message(); });
}

// "a", "a and b", "a, b and c".
std::string listed(const std::vector<std::string>& items) {
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) text += i + 1 == items.size() ? " and " : ", ";
        text += items[i];
    }
    return text;
}

// What the user loses when a data file cannot be written; nothing for a file of no such kind.
std::string held_in(const std::string& file) {
    static const std::pair<const char*, const char*> kinds[] = {
        {"settings.dat", "settings"}, {"auth.dat", "calendar sign-ins"}, {"events.dat", "events"},
        {"alarms.dat", "alarms and timers"}, {"notes.dat", "notes"},
    };
    for (const auto& [name, held] : kinds)
        if (file == name) return held;
    return "";
}

}  // namespace

void watch_for_unwritable_folder() { dalvo::on_unwritable_folder(heard); }

std::string unwritable_folder_message(const std::string& folder, const std::vector<std::string>& files) {
    const std::string advice = " Please check that the folder can be written to and that the disk is not full.";
    if (files.empty())
        return "I cannot make the folder " + folder +
               ", so nothing can be saved. Your settings, alarms, notes and events will be lost when you exit." +
               advice;
    std::vector<std::string> lost;
    for (const std::string& file : files) {
        const std::string held = held_in(file);
        if (!held.empty() && std::find(lost.begin(), lost.end(), held) == lost.end()) lost.push_back(held);
    }
    // pid.pid is the start's first write: a folder that does not take it may take nothing.
    const std::string consequence =
        lost.empty() ? "Your settings, alarms, notes and events may not be saved when you exit."
                     : "The latest changes to your " + listed(lost) + " are not saved.";
    return "I cannot write " + listed(files) + " in the folder " + folder + ". " + consequence + advice;
}

void show_unwritable_folder_message() {
    std::map<std::string, unshown> reports;
    {
        std::lock_guard lock(mutex);
        reports = std::exchange(waiting, {});
    }
    for (const auto& [folder, report] : reports) {
        const std::vector<std::string> files = report.whole_folder ? std::vector<std::string>{} : report.files;
        dialogs().message(unwritable_folder_message(folder, files), "Cannot save.", wxOK | wxICON_WARNING);
    }
}

}  // namespace program
