// "Export to ICS.": every event of the store into one calendar file in a chosen folder.
#include <wx/msgdlg.h>

#include "dalvo/ical_export.hpp"
#include "platform/log.hpp"
#include "program/modal.hpp"
#include "program/mywin.hpp"

// Cancelling the folder dialog ends the handler before the store is read. A failed export shows
// only a general message; the reason goes to the calendar log.
void Mywin::exportics(wxCommandEvent&) {
    const std::optional<std::string> folder =
        program::dialogs().choose_folder("Please choose a directory to save the file into.");
    if (!folder) return;
    const std::vector<persk::event_record> events = dalvo::ical::store_snapshot();
    try {
        // The folder's bytes are taken as UTF-8. A path built from the plain string would read
        // them in the platform's narrow encoding, on Windows a code page.
        dalvo::ical::export_events(std::filesystem::path(std::u8string(folder->begin(), folder->end())), events);
    } catch (const std::exception& error) {
        platform::log::get("calendar")->info("export failed: {}", error.what());
        program::dialogs().message("Calendar could not be exported.", "Information.", wxOK | wxICON_INFORMATION);
        return;
    }
    program::dialogs().message("Calendar exported successfully!", "Information.", wxOK | wxICON_INFORMATION);
}
