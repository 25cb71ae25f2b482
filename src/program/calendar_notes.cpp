// The notes editor of the open day: one note per line, saved into the notes and notes.dat at once.
#include <mutex>

#include "dalvo/data_files.hpp"
#include "platform/accessible.hpp"
#include "platform/log.hpp"
#include "program/calendar_rows.hpp"
#include "program/mywin.hpp"
#include "program/screen_layout.hpp"

namespace {

// The day's entry: its lines, or no key at all when none is left.
void put_day(persk::notes_book& notes, const std::string& key, const std::vector<std::string>& lines) {
    if (lines.empty()) {
        notes.erase(key);
    } else {
        notes[key] = lines;
    }
}

// The non-empty lines of the field's text; lines of blanks are notes too.
std::vector<std::string> note_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at <= text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        if (end > at) lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

void write_notes() {
    try {
        dalvo::write_notes_file();
    } catch (const std::exception& error) {
        // The edit stays in the notes, and the save at exit writes them again.
        platform::log::get("calendar")->warn("cannot write notes.dat: {}", error.what());
    }
}

}  // namespace

void Mywin::managenotes(wxCommandEvent&) {
    close_day_panel();
    apanel = new wxPanel(this, wxWindow::NewControlId(), wxDefaultPosition, wxDefaultSize, wxWANTS_CHARS);
    apanel->SetBackgroundColour("white");
    auto* box = new wxBoxSizer(wxVERTICAL);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    // Sized so that the panel, whose stretching controls all take the widest one's width, fits a
    // window of 1024 by 768 pixels.
    t41 = new wxTextCtrl(apanel, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(440, 400), wxTE_MULTILINE);
    platform::set_accessible_name(t41, "Notes. Enter your notes here, one per line.");
    std::string text;
    {
        std::lock_guard lock(persk::state_mutex);
        const auto found = persk::notes.find(program::calendar::day_key(year, month, day));
        if (found != persk::notes.end())
            for (const std::string& line : found->second) text += line + "\n";
    }
    // One write, so the caret stands after the last line feed.
    if (!text.empty()) t41->AppendText(program::wx(text));
    row->Add(t41, 1, program::row_flags, program::row_border);
    t41->SetFocus();
    auto* save_button = new wxButton(apanel, -1, "Save.");
    save_button->Bind(wxEVT_BUTTON, &Mywin::savenotes, this);
    row->Add(save_button, 1, program::row_flags, program::row_border);
    box->Add(row);
    apanel->SetSizer(box);
    showpanel(apanel);
    t41->SetFocus();
}

void Mywin::store_typed_notes(bool always) {
    if (!t41) return;
    const std::string key = program::calendar::day_key(year, month, day);
    const std::vector<std::string> lines = note_lines(program::utf8(t41->GetValue()));
    {
        std::lock_guard lock(persk::state_mutex);
        const auto found = persk::notes.find(key);
        const bool same = found == persk::notes.end() ? lines.empty() : found->second == lines;
        if (same && !always) return;
        put_day(persk::notes, key, lines);
    }
    // notes.dat is written only once the loader has read it: an earlier save is put again over
    // what the loader read, then written, so neither the edit nor the stored notes are lost.
    dalvo::after_notes_read([key, lines] {
        std::lock_guard lock(persk::state_mutex);
        put_day(persk::notes, key, lines);
        write_notes();
    });
    // The Calendar screen counts them when it shows again, whichever way the editor went.
    if (days) update_days(0);
}

void Mywin::savenotes(wxCommandEvent&) {
    store_typed_notes(true);
    close_day_panel();
    view_events(0);
}
