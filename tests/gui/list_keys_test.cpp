// Every key a list takes, pressed for real in the screens' lists: afterwards the focused row is
// the one selected row, and what the screen acts on is that row.
#include <mutex>
#include <string>
#include <vector>

#include <wx/uiaction.h>

#include "dalvo/event_record.hpp"
#include "gui/support/window_fixture.hpp"
#include "persk/fake_event.hpp"
#include "program/calendar_rows.hpp"
#include "program/events_rows.hpp"

namespace {

using gui_test::pump;
using gui_test::pump_until;

std::string text_of(const platform::report_list* list, long row) {
    return list->GetItemText(row).utf8_string();
}

std::string focused(const platform::report_list* list) {
    return text_of(list, list->GetFocusedItem());
}

std::vector<std::string> rows_of(const platform::report_list* list) {
    std::vector<std::string> out;
    for (long row = 0; row < list->GetItemCount(); ++row) out.push_back(text_of(list, row));
    return out;
}

struct key_case {
    const char* name;
    int key;
    int modifiers;
    // Where the focus goes from the start row; `to_end` for the last row.
    int step;
    bool to_end = false;
};

const key_case keys_of_a_list[] = {
    {"Ctrl+Down", WXK_DOWN, wxMOD_CONTROL, +1},
    {"Ctrl+Up", WXK_UP, wxMOD_CONTROL, -1},
    {"Shift+Down", WXK_DOWN, wxMOD_SHIFT, +1},
    {"Shift+End", WXK_END, wxMOD_SHIFT, 0, true},
    {"Ctrl+A", 'A', wxMOD_CONTROL, 0},
    {"Ctrl+Space", WXK_SPACE, wxMOD_CONTROL, 0},
    {"Down", WXK_DOWN, wxMOD_NONE, +1},
};

class list_keys : public gui_test::window_fixture {
protected:
    void SetUp() override {
        window_fixture::SetUp();
        window->fix_events_work = [] {};  // the events lie ahead in any case
    }
    void add(int year, int month, int day, int hour, const std::string& title) {
        auto record = dalvo::new_event(year, month, day, hour, 0, "Work", persk::tlist[0], title, "None.",
                                       {false, false, false}, {}, "", "");
        std::lock_guard lock(persk::events_mutex);
        persk::events.push_back(std::move(record));
    }
    // Puts the keyboard in the list.
    void keyboard_in(platform::report_list* list) {
        window->Raise();
        list->SetFocus();
        ASSERT_TRUE(pump_until([&] { return wxWindow::FindFocus() == list; }));
        pump(50);
    }
    // Presses the key in the list, started on `start` focused and selected, and checks that the
    // focus went where the key sends it and is the one selected row. Returns the row it went to.
    long press(platform::report_list* list, long start, const key_case& key) {
        const long last = list->GetItemCount() - 1;
        const long goal = key.to_end ? last : start + key.step;
        wxUIActionSimulator keys;
        keys.Char(key.key, key.modifiers);
        if (goal != start) {
            EXPECT_TRUE(pump_until([&] { return list->GetFocusedItem() == goal; }));
        }
        pump(150);  // time for a key that should change nothing to change something
        EXPECT_EQ(list->GetFocusedItem(), goal);
        EXPECT_EQ(list->GetSelectedItemCount(), 1);
        EXPECT_TRUE(list->IsSelected(list->GetFocusedItem()));
        return list->GetFocusedItem();
    }
};

TEST_F(list_keys, in_screen_selection_the_screen_shown_is_the_focused_row) {
    for (const key_case& key : keys_of_a_list) {
        SCOPED_TRACE(key.name);
        window->changescreen(persk::fake_event("Calendar."));
        keyboard_in(window->info3);
        press(window->info3, 2, key);
        // The key acts on the list it was pressed in, even where it moved to another screen.
        EXPECT_EQ(persk::which.value_or(""), focused(window->info3));
        EXPECT_EQ(window->info3->GetSelectedItemCount(), 1);
    }
}

TEST_F(list_keys, in_the_events_groups_the_events_listed_are_the_focused_groups) {
    for (int day = 10; day < 15; ++day) add(2030, 3, day, 9, "Standup " + std::to_string(day));
    window->changescreen(persk::fake_event("Events."));
    window->change_view(persk::fake_event(program::events_rows::date_view));
    const std::vector<std::string> groups = rows_of(window->categories);
    ASSERT_EQ(groups.size(), 5u);
    for (const key_case& key : keys_of_a_list) {
        SCOPED_TRACE(key.name);
        window->categories->Focus(2);
        window->categories->Select(2);
        keyboard_in(window->categories);
        press(window->categories, 2, key);
        if (key.key == 'A') {
            // Ctrl+A is this screen's shortcut for a new event; closed, the groups are as they were.
            ASSERT_TRUE(pump_until([&] { return window->p2 != nullptr; }));
            window->close_wizard();
            EXPECT_EQ(window->categories->GetSelectedItemCount(), 1);
            EXPECT_TRUE(window->categories->IsSelected(window->categories->GetFocusedItem()));
        }
        EXPECT_EQ(rows_of(window->categories), groups);
        std::vector<std::string> expected;
        {
            std::lock_guard lock(persk::events_mutex);
            expected = program::events_rows::rows_of_group(persk::events, program::events_rows::date_view,
                                                            focused(window->categories));
        }
        EXPECT_EQ(rows_of(window->events), expected);
    }
}

TEST_F(list_keys, in_the_alarm_sounds_the_sound_kept_is_the_focused_row) {
    window->changescreen(persk::fake_event("Settings."));
    const long start = window->sounds->FindItem(0, "default");
    ASSERT_GE(start, 0);
    for (const key_case& key : keys_of_a_list) {
        SCOPED_TRACE(key.name);
        window->sounds->Focus(start);
        window->sounds->Select(start);
        keyboard_in(window->sounds);
        press(window->sounds, start, key);
        EXPECT_EQ(persk::alarmsound, focused(window->sounds));
        EXPECT_EQ(persk::bongsound, "big ben");  // the other lists keep theirs
        EXPECT_EQ(persk::bong, "Never.");
    }
}

TEST_F(list_keys, ctrl_a_in_the_chime_rule_changes_no_setting) {
    window->changescreen(persk::fake_event("Settings."));
    keyboard_in(window->notes);
    wxUIActionSimulator keys;
    keys.Char('A', wxMOD_CONTROL);
    pump(200);
    EXPECT_EQ(persk::bong, "Never.");
    EXPECT_EQ(focused(window->notes), "Never.");
    EXPECT_EQ(window->notes->GetSelectedItemCount(), 1);
    EXPECT_EQ(persk::which.value_or(""), "Settings.");
}

TEST_F(list_keys, delete_after_ctrl_down_in_the_groups_deletes_an_event_the_list_showed) {
    add(2030, 3, 10, 9, "Standup");
    add(2030, 3, 11, 8, "Early");
    add(2030, 3, 11, 9, "Standup");
    window->changescreen(persk::fake_event("Events."));
    window->change_view(persk::fake_event(program::events_rows::date_view));
    ASSERT_EQ(window->categories->GetFocusedItem(), 0);
    keyboard_in(window->categories);
    wxUIActionSimulator keys;
    keys.Char(WXK_DOWN, wxMOD_CONTROL);
    ASSERT_TRUE(pump_until([&] { return window->categories->GetFocusedItem() == 1; }));
    const std::string group = focused(window->categories);
    keys.Char(WXK_TAB);
    ASSERT_TRUE(pump_until([&] { return wxWindow::FindFocus() == window->events; }));
    const std::vector<std::string> shown = rows_of(window->events);
    const std::string row = focused(window->events);
    keys.Char(WXK_DELETE);
    ASSERT_TRUE(pump_until([&] {
        std::lock_guard lock(persk::events_mutex);
        return persk::events.size() == 2;
    }));
    EXPECT_EQ(shown, (std::vector<std::string>{"08:00; Early; Never.", "09:00; Standup; Never."}));
    EXPECT_EQ(row, "08:00; Early; Never.");
    std::lock_guard lock(persk::events_mutex);
    for (const persk::event_record& left : persk::events) EXPECT_NE(left.text, "Early");
    EXPECT_EQ(persk::events[0].day, 10);  // the other day's Standup stays
    EXPECT_EQ(group, persk::events[1].datestr);
}

struct calendar_case {
    const char* name;
    bool in_months;
    int key;
    int month, day;  // the day the keys lead to, from March 1st
};

TEST_F(list_keys, enter_in_the_days_opens_the_day_spoken_after_ctrl_arrows) {
    window->changescreen(persk::fake_event("Calendar."));
    const int shown_year = std::stoi(focused(window->years));
    add(shown_year, 2, 1, 9, "February's");
    add(shown_year, 4, 1, 9, "April's");
    add(shown_year, 3, 2, 9, "March the second's");
    window->update_days(0);
    const calendar_case cases[] = {
        {"Ctrl+Up in the months", true, WXK_UP, 2, 1},
        {"Ctrl+Down in the months", true, WXK_DOWN, 4, 1},
        {"Ctrl+Down in the days", false, WXK_DOWN, 3, 2},
    };
    for (const calendar_case& step : cases) {
        SCOPED_TRACE(step.name);
        persk::which.reset();
        window->changescreen(persk::fake_event("Calendar."));
        window->months->Focus(2);
        window->months->Select(2);
        window->days->Focus(0);
        window->days->Select(0);
        platform::report_list* list = step.in_months ? window->months : window->days;
        keyboard_in(list);
        wxUIActionSimulator keys;
        keys.Char(step.key, wxMOD_CONTROL);
        ASSERT_TRUE(pump_until([&] {
            return window->months->GetFocusedItem() == step.month - 1 && window->days->GetFocusedItem() == step.day - 1;
        }));
        pump(100);
        if (step.in_months) {
            keys.Char(WXK_TAB);
            ASSERT_TRUE(pump_until([&] { return wxWindow::FindFocus() == window->days; }));
        }
        // What the screen reader reads on the days list.
        const std::string spoken = focused(window->days);
        EXPECT_EQ(program::calendar::day_of_row(spoken), step.day);
        EXPECT_NE(spoken.find("; 1 event and"), std::string::npos) << spoken;
        keys.Char(WXK_RETURN);
        ASSERT_TRUE(pump_until([&] { return window->a != nullptr; }));
        EXPECT_EQ(window->month, step.month);
        EXPECT_EQ(window->day, step.day);
        ASSERT_EQ(window->a->GetItemCount(), 1) << (window->a->GetItemCount() ? text_of(window->a, 0) : "");
        window->close_day_panel();
        pump(50);
    }
}

}  // namespace
