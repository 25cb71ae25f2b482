// The real main window on the test display, with the clocks the Clock screen reads put in the
// test's hands: the time of a zone, the machine's local time and the system time.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <wx/button.h>
#include <wx/uiaction.h>
#include <wx/window.h>

#include "gui/support/pump.hpp"
#include "persk/persk.hpp"
#include "program/mywin.hpp"
#include "unit/support/local_time.hpp"

namespace clock_test {

inline platform::tz::local_time at(int hour, int minute, int second, int year = 2024, int month = 3, int day = 2,
                                   int microsecond = 0) {
    return test_support::local_time_at(year, month, day, hour, minute, second, microsecond);
}

// The shared values the Clock screen reads and writes, put back after each test.
struct saved_state {
    std::vector<std::string> clocks = persk::clocks;
    std::optional<std::string> main_clock = persk::main_clock;
    std::vector<persk::alarm_entry> alarms = persk::alarms;
    persk::stopwatch_state timer = persk::timer;
    std::vector<std::string> cnames = persk::cnames;
    std::optional<std::string> which = persk::which;
    int format = persk::format;
    bool show_seconds = persk::show_seconds;

    ~saved_state() {
        persk::clocks = clocks;
        persk::main_clock = main_clock;
        persk::alarms = alarms;
        persk::timer = timer;
        persk::cnames = cnames;
        persk::which = which;
        persk::format = format;
        persk::show_seconds = show_seconds;
    }
};

struct clock_window : ::testing::Test {
    saved_state saved;
    Mywin* win = nullptr;
    platform::tz::local_time zone_time = at(14, 5, 9);
    std::vector<std::string> zones_asked;
    platform::tz::local_time local = at(14, 37, 0);
    double epoch = 1000.0;

    // Builds the window over these clocks and shows the Clock screen.
    void open(std::vector<std::string> clocks, std::string main_clock = "Europe/Paris") {
        persk::clocks = std::move(clocks);
        persk::main_clock = std::move(main_clock);
        persk::which.reset();
        persk::alarms.clear();
        win = new Mywin(nullptr, "Merivane test");
        // The ticks are driven by the tests themselves.
        win->timer.Stop();
        win->timer2.Stop();
        win->read_zone_clock = [this](const std::string& zone) {
            zones_asked.push_back(zone);
            if (zone == "Nowhere/Atlantis") throw platform::tz::unknown_zone(zone);
            return zone_time;
        };
        win->read_clock = [this] { return local; };
        win->read_epoch = [this] { return epoch; };
        win->changescreen(persk::fake_event("Clock."));
        gui_test::pump(50);
    }

    void TearDown() override {
        if (win) {
            win->timer.Stop();
            win->timer2.Stop();
            win->Destroy();
            gui_test::pump(30);
        }
    }

    // The rows of one of our lists.
    static std::vector<std::string> rows(const platform::report_list* list) {
        std::vector<std::string> texts;
        for (long row = 0; row < list->GetItemCount(); ++row) texts.push_back(list->GetItemText(row).utf8_string());
        return texts;
    }

    // A button of `panel` by its label.
    static wxButton* button(wxWindow* panel, const std::string& label) {
        for (wxWindow* child : panel->GetChildren()) {
            auto* found = dynamic_cast<wxButton*>(child);
            if (found && found->GetLabel() == wxString::FromUTF8(label)) return found;
        }
        return nullptr;
    }

    // Presses a button as a click would.
    static void press(wxButton* target) {
        ASSERT_NE(target, nullptr);
        wxCommandEvent event(wxEVT_BUTTON, target->GetId());
        event.SetEventObject(target);
        target->ProcessWindowEvent(event);
    }

    // Gives `target` the keyboard focus and waits until the toolkit has moved it there.
    void focus(wxWindow* target) {
        win->Raise();
        target->SetFocus();
        gui_test::pump_until([&] { return has_focus(target); });
        gui_test::pump(50);
    }

    static bool has_focus(wxWindow* target) {
        wxWindow* now = wxWindow::FindFocus();
        return now == target || (now && now->GetParent() == target) || target->HasFocus();
    }

    // Sends one key through the toolkit as the user would type it.
    static void key(int code, int modifiers = wxMOD_NONE) {
        wxUIActionSimulator simulator;
        simulator.Char(code, modifiers);
        gui_test::pump(150);
    }

    // Raises a row's activation as Enter or a double click does.
    static void activate(platform::report_list* list, long row) {
        platform::list_event event(platform::LIST_ROW_ACTIVATED, list->GetId());
        event.SetEventObject(list);
        event.SetIndex(row);
        event.SetText(list->GetItemText(row));
        list->GetEventHandler()->ProcessEvent(event);
    }
};

}  // namespace clock_test
