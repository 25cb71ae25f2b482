// The real main window on the Calendar screen, with scripted dialogs and a data folder of its own.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <wx/button.h>
#include <wx/stattext.h>

#include "dalvo/data_files.hpp"
#include "dalvo/event_record.hpp"
#include "gui/support/pump.hpp"
#include "persk/persk.hpp"
#include "program/modal.hpp"
#include "program/mywin.hpp"
#include "program/workers.hpp"
#include "unit/support/temp_folder.hpp"

namespace calendar_test {

// Answers the window's questions as the test says, and records what was asked.
class scripted_dialogs : public program::modal {
public:
    struct shown {
        std::string text, caption;
        long style;
    };
    std::vector<shown> messages;
    std::vector<std::string> asked;  // the file and folder dialogs' messages
    std::string wildcard;
    std::optional<std::string> file_answer;
    std::optional<std::string> folder_answer;

    int message(const std::string& text, const std::string& caption, long style) override {
        messages.push_back({text, caption, style});
        return wxOK;
    }
    std::string prompt(const std::string& title, const std::string&, bool) override {
        ADD_FAILURE() << "unexpected prompt " << title;
        return {};
    }
    std::optional<std::string> open_file(const std::string& message, const std::string& pattern) override {
        asked.push_back(message);
        wildcard = pattern;
        return file_answer;
    }
    std::optional<std::string> choose_folder(const std::string& message) override {
        asked.push_back(message);
        return folder_answer;
    }
    bool open_browser(const std::string& url) override {
        ADD_FAILURE() << "unexpected browser " << url;
        return false;
    }
};

inline std::string text(const wxString& s) {
    return s.utf8_string();
}

inline std::vector<std::string> rows(const platform::report_list* list) {
    std::vector<std::string> out;
    for (long row = 0; row < list->GetItemCount(); ++row) out.push_back(text(list->GetItemText(row)));
    return out;
}

inline std::string focused_text(const platform::report_list* list) {
    return text(list->GetItemText(list->GetFocusedItem()));
}

// Chooses a row as a click or an arrow key does: the other rows lose their selection, the row
// is focused and selected, and its selection event runs the handlers.
inline void choose(platform::report_list* list, const std::string& row_text) {
    const long row = list->FindItem(0, wxString::FromUTF8(row_text));
    ASSERT_GE(row, 0) << row_text;
    for (long other = 0; other < list->GetItemCount(); ++other) list->Select(other, false);
    list->Focus(row);
    list->Select(row);
}

inline platform::tz::local_time date(int year, int month, int day, int hour = 12) {
    platform::tz::local_time t;
    t.year = year;
    t.month = month;
    t.day = day;
    t.hour = hour;
    return t;
}

struct calendar_fixture : ::testing::Test {
    test_support::temp_folder home;
    std::shared_ptr<scripted_dialogs> dialogs = std::make_shared<scripted_dialogs>();
    Mywin* win = nullptr;
    std::optional<std::string> which_after_build;

    std::filesystem::path data_folder() const { return std::filesystem::path(home.path("data")) / "Merivane"; }

    void SetUp() override { start(true); }

    // Builds the window. With `loader`, the loader has first read an empty data folder, as at a
    // first start; without, it has not run yet.
    void start(bool loader) {
        ::setenv("XDG_DATA_HOME", home.path("data").c_str(), 1);
        persk::portable = 0;
        std::filesystem::create_directories(data_folder());
        {
            std::lock_guard lock(persk::events_mutex);
            persk::events.clear();
        }
        {
            std::lock_guard lock(persk::state_mutex);
            persk::notes.clear();
        }
        persk::which.reset();
        persk::ah = 0;
        program::install_dialogs(dialogs);
        if (loader) dalvo::load_settings(data_folder().string());
        win = new Mywin(nullptr, "Merivane");
        win->timer.Stop();
        win->timer2.Stop();
        which_after_build = persk::which;
        persk::cl = win;
        win->changescreen(persk::fake_event("Calendar."));
        gui_test::pump(30);
    }

    void TearDown() override {
        // An import still reading ends before the window goes.
        program::workers::join_all();
        persk::cl = nullptr;
        win->timer.Stop();
        win->timer2.Stop();
        win->Destroy();
        gui_test::pump(20);
        program::install_dialogs(nullptr);
    }

    // A plain local event, built by the store as the wizard's are.
    void add_event(int year, int month, int day, int hour, int minute, const std::string& title,
                   persk::repeat_steps repeat = {0, 0, 0, 0, 0}) {
        auto record = dalvo::new_event(year, month, day, hour, minute, "Work", repeat, title, "None.",
                                       {false, false, false}, {}, "", "attending");
        std::lock_guard lock(persk::events_mutex);
        persk::events.push_back(std::move(record));
    }

    void set_notes(const persk::notes_book& notes) {
        std::lock_guard lock(persk::state_mutex);
        persk::notes = notes;
    }
    persk::notes_book notes() {
        std::lock_guard lock(persk::state_mutex);
        return persk::notes;
    }

    // Shows the year, month and day in the three lists as the user would choose them.
    void show_day(int year, int month, int day) {
        win->changeyear(persk::fake_event(std::to_string(year)));
        choose(win->months, persk::months[static_cast<std::size_t>(month - 1)]);
        win->days->Focus(day - 1);
        win->days->Select(day - 1);
    }

    // Opens the day view of the day as Enter on its row does.
    void open_day(int year, int month, int day) {
        show_day(year, month, day);
        platform::list_event enter(platform::LIST_ROW_ACTIVATED, win->days->GetId());
        enter.SetIndex(day - 1);
        enter.SetText(win->days->GetItemText(day - 1));
        win->days->GetEventHandler()->ProcessEvent(enter);
        gui_test::pump(10);
    }

    // Presses a button of a panel by its label; then lets the toolkit deliver what is queued,
    // unless `settle` is false.
    void press(wxWindow* panel, const std::string& label, bool settle = true) {
        for (wxWindow* child : panel->GetChildren()) {
            auto* button = dynamic_cast<wxButton*>(child);
            if (button && text(button->GetLabel()) == label) {
                wxCommandEvent click(wxEVT_BUTTON, button->GetId());
                click.SetEventObject(button);
                button->GetEventHandler()->ProcessEvent(click);
                if (settle) gui_test::pump(10);
                return;
            }
        }
        ADD_FAILURE() << "no button " << label;
    }
};

}  // namespace calendar_test
