// "Import ICS.": every event of a chosen calendar file becomes a local event.
#include <wx/msgdlg.h>

#include "dalvo/ical_import.hpp"
#include "platform/log.hpp"
#include "program/modal.hpp"
#include "program/mywin.hpp"
#include "program/workers.hpp"

void Mywin::importics(wxCommandEvent&) {
    const std::optional<std::string> chosen =
        program::dialogs().open_file("Please choose the ICS file to import.", "Calendar File (*.ics)|*.ics");
    if (!chosen) return;
    const std::filesystem::path file(std::u8string(chosen->begin(), chosen->end()));
    // The file is read and parsed on a worker, so the window keeps answering while a large or
    // slow file is read; the records reach the store and the screens on the toolkit thread.
    program::workers::start("import", [this, file] {
        std::optional<std::vector<persk::event_record>> records;
        try {
            // Every record is built before any is appended: a file that fails anywhere leaves the
            // store as it was, so trying again never adds an event twice.
            records = dalvo::ical::import_records(file);
        } catch (const std::exception& error) {
            platform::log::get("calendar")->info("import failed: {}", error.what());
        }
        // Dropped when the window is closing meanwhile.
        on_ui([this, &records] { finish_import(std::move(records)); });
    });
}

void Mywin::finish_import(std::optional<std::vector<persk::event_record>> records) {
    if (!records) {
        program::dialogs().message("An error occured and I couldn't import the file.", "Information.",
                                   wxOK | wxICON_INFORMATION);
        return;
    }
    const std::size_t count = records->size();
    dalvo::ical::append_to_store(std::move(*records));
    try {
        update_days(0);
        fill_events(0);
    } catch (const std::exception& error) {
        // The events are in; the next minute's refresh shows them.
        platform::log::get("calendar")->warn("cannot refresh after the import: {}", error.what());
    }
    program::dialogs().message(std::to_string(count) + " events imported.", "Information.", wxOK | wxICON_INFORMATION);
}
