// Every key a list takes, pressed for real in the screens' lists: afterwards the focused row is
// the one selected row, and what the screen acts on is that row.
#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include <gtk/gtk.h>
#include <wx/uiaction.h>

#include "dalvo/event_record.hpp"
#include "gui/support/window_fixture.hpp"
#include "persk/fake_event.hpp"
#include "program/calendar_rows.hpp"
#include "program/events_rows.hpp"
#include "program/text.hpp"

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

// A row's text as the accessibility bridge hands it to a screen reader: the name of the row's cell
// in the list's accessible table.
std::string read_aloud(platform::report_list* list, long row) {
    AtkObject* table = gtk_widget_get_accessible(list->GtkGetTreeView());
    if (!table || !ATK_IS_TABLE(table)) return "(no accessible table)";
    AtkObject* cell = atk_table_ref_at(ATK_TABLE(table), static_cast<int>(row), 0);
    if (!cell) return "(no cell)";
    const char* name = atk_object_get_name(cell);
    std::string text = name ? name : "";
    g_object_unref(cell);
    return text;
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

// The Calendar screen's three lists under every key that moves in a list. What the screen does
// on a new year (the years re-centred on it, the days refilled) comes after the list has handled
// the key, so the key keeps its usual effect and the toolkit never works on rows that are gone.
struct move_key {
    const char* name;
    int key;
    int modifiers;
    enum { step, first, last, page_on, page_back } goes;
    int by = 0;  // for `step`
};

const move_key moving_keys[] = {
    {"Down", WXK_DOWN, wxMOD_NONE, move_key::step, +1},
    {"Up", WXK_UP, wxMOD_NONE, move_key::step, -1},
    {"PageDown", WXK_PAGEDOWN, wxMOD_NONE, move_key::page_on},
    {"PageUp", WXK_PAGEUP, wxMOD_NONE, move_key::page_back},
    {"End", WXK_END, wxMOD_NONE, move_key::last},
    {"Home", WXK_HOME, wxMOD_NONE, move_key::first},
    {"Ctrl+End", WXK_END, wxMOD_CONTROL, move_key::last},
    {"Ctrl+Home", WXK_HOME, wxMOD_CONTROL, move_key::first},
    {"Ctrl+Down", WXK_DOWN, wxMOD_CONTROL, move_key::step, +1},
    {"Ctrl+Up", WXK_UP, wxMOD_CONTROL, move_key::step, -1},
    {"Shift+PageDown", WXK_PAGEDOWN, wxMOD_SHIFT, move_key::page_on},
};

// Whether `row` is where the key leads from `start` in a list of `count` rows.
bool lands_where(const move_key& key, long start, long count, long row) {
    switch (key.goes) {
        case move_key::step: return row == std::clamp(start + key.by, 0L, count - 1);
        case move_key::first: return row == 0;
        case move_key::last: return row == count - 1;
        case move_key::page_on: return row > start;
        case move_key::page_back: return row < start;
    }
    return false;
}

class calendar_keys : public list_keys {
protected:
    static constexpr int centre = 2030;
    // Years around 2030, March, the 15th: room to move every way in every list.
    void start_over() {
        window->changeyear(persk::fake_event(std::to_string(centre)));
        window->months->Focus(2);
        window->months->Select(2);
        window->days->Focus(14);
        window->days->Select(14);
        ASSERT_EQ(focused(window->years), std::to_string(centre));
        ASSERT_EQ(focused(window->days).substr(0, 13), "Friday 15th; ");
    }
    // The screen as it must stand whatever moved: nine years around the focused one, the days of
    // the focused year and month, each list with its focused row the one selected row.
    void expect_screen_holds(int year, int month) {
        std::vector<std::string> nine;
        for (int y = year - 4; y <= year + 4; ++y) nine.push_back(std::to_string(y));
        EXPECT_EQ(rows_of(window->years), nine);
        EXPECT_EQ(window->years->GetFocusedItem(), 4);
        EXPECT_EQ(window->months->GetFocusedItem(), month - 1);
        const std::vector<std::string> days = rows_of(window->days);
        ASSERT_EQ(days.size(), static_cast<std::size_t>(program::calendar::days_in_month(year, month)));
        EXPECT_EQ(days[0], program::calendar::day_row(program::calendar::weekday_of_first(year, month), 1, 0, 0));
        for (platform::report_list* list : {window->years, window->months, window->days}) {
            EXPECT_EQ(list->GetSelectedItemCount(), 1) << list->GetName();
            EXPECT_TRUE(list->IsSelected(list->GetFocusedItem())) << list->GetName();
        }
        EXPECT_EQ(persk::ah, 0);
    }
    int focused_year() { return std::stoi(focused(window->years)); }
    int focused_month() { return static_cast<int>(window->months->GetFocusedItem()) + 1; }
};

TEST_F(calendar_keys, every_moving_key_in_the_years_moves_the_year_and_the_screen_follows) {
    window->changescreen(persk::fake_event("Calendar."));
    for (const move_key& key : moving_keys) {
        SCOPED_TRACE(key.name);
        start_over();
        keyboard_in(window->years);
        wxUIActionSimulator keys;
        keys.Char(key.key, key.modifiers);
        // The year moved as the row did, and the years were re-centred on it.
        const auto arrived = [&] {
            return window->years->GetFocusedItem() == 4 &&
                   lands_where(key, 4, 9, focused_year() - (centre - 4));
        };
        EXPECT_TRUE(pump_until(arrived)) << focused(window->years);
        pump(150);  // time for a late second move to show
        EXPECT_TRUE(arrived()) << focused(window->years);
        expect_screen_holds(focused_year(), 3);
        EXPECT_EQ(window->days->GetFocusedItem(), 14);  // the chosen day stays
        EXPECT_EQ(wxWindow::FindFocus(), window->years);
    }
}

TEST_F(calendar_keys, every_moving_key_in_the_months_and_days_moves_there_and_the_days_follow) {
    window->changescreen(persk::fake_event("Calendar."));
    for (const bool in_months : {true, false}) {
        platform::report_list* list = in_months ? window->months : window->days;
        for (const move_key& key : moving_keys) {
            SCOPED_TRACE(std::string(in_months ? "months, " : "days, ") + key.name);
            start_over();
            const long start = list->GetFocusedItem();
            const long count = list->GetItemCount();
            keyboard_in(list);
            wxUIActionSimulator keys;
            keys.Char(key.key, key.modifiers);
            const auto arrived = [&] { return lands_where(key, start, count, list->GetFocusedItem()); };
            EXPECT_TRUE(pump_until(arrived)) << focused(list);
            pump(150);
            EXPECT_TRUE(arrived()) << focused(list);
            expect_screen_holds(centre, focused_month());
            EXPECT_EQ(focused_year(), centre);
            if (!in_months) {
                EXPECT_EQ(focused_month(), 3);
            }
            EXPECT_EQ(wxWindow::FindFocus(), list);
        }
    }
}

TEST_F(calendar_keys, arrow_keys_pressed_in_a_row_in_the_years_each_move_a_year) {
    window->changescreen(persk::fake_event("Calendar."));
    start_over();
    keyboard_in(window->years);
    wxUIActionSimulator keys;
    // Pressed one after the other without waiting: none is lost, even past the list's last row.
    for (int n = 0; n < 6; ++n) keys.Char(WXK_DOWN);
    EXPECT_TRUE(pump_until([&] { return focused_year() == centre + 6; })) << focused(window->years);
    for (int n = 0; n < 9; ++n) keys.Char(WXK_UP);
    EXPECT_TRUE(pump_until([&] { return focused_year() == centre - 3; })) << focused(window->years);
    pump(150);
    EXPECT_EQ(focused_year(), centre - 3);
    expect_screen_holds(centre - 3, 3);
}

// A list at the scale of a big calendar: 100,000 events of one category, shown by a real key in
// the category view. Every key leaves the focused row the one selected row, reported once, and
// read out as the row it is.
struct page_case {
    const char* name;
    int key;
    int modifiers;
    long start;
    long goal;  // `on_next_page` or `on_page_before`: a row a page away
};
constexpr long hundred_thousand = 100000;
constexpr long on_next_page = -1;
constexpr long on_page_before = -2;

const page_case keys_of_a_long_list[] = {
    {"End", WXK_END, wxMOD_NONE, 50000, hundred_thousand - 1},
    {"Home", WXK_HOME, wxMOD_NONE, 50000, 0},
    {"PageDown", WXK_PAGEDOWN, wxMOD_NONE, 0, on_next_page},
    {"PageUp", WXK_PAGEUP, wxMOD_NONE, 50000, on_page_before},
    {"Shift+PageDown", WXK_PAGEDOWN, wxMOD_SHIFT, 50000, on_next_page},
    {"Ctrl+PageDown", WXK_PAGEDOWN, wxMOD_CONTROL, 50000, on_next_page},
    {"Ctrl+Down", WXK_DOWN, wxMOD_CONTROL, 50000, 50001},
    {"Ctrl+Up", WXK_UP, wxMOD_CONTROL, 50000, 49999},
    {"Ctrl+End", WXK_END, wxMOD_CONTROL, 50000, hundred_thousand - 1},
    {"Ctrl+Home", WXK_HOME, wxMOD_CONTROL, 50000, 0},
    {"Shift+End", WXK_END, wxMOD_SHIFT, 50000, hundred_thousand - 1},
    {"Shift+Up", WXK_UP, wxMOD_SHIFT, 50000, 49999},
    {"Ctrl+Space", WXK_SPACE, wxMOD_CONTROL, 50000, 50000},
    {"Down", WXK_DOWN, wxMOD_NONE, hundred_thousand - 2, hundred_thousand - 1},
    {"Up", WXK_UP, wxMOD_NONE, 1, 0},
};

TEST_F(list_keys, a_hundred_thousand_events_of_one_category_keep_one_selected_row_read_as_shown) {
    {
        std::vector<persk::event_record> many;
        many.reserve(hundred_thousand);
        for (long n = 0; n < hundred_thousand; ++n) {
            // A day of events a minute apart, then the next day: the store's order is the rows'.
            const int day = static_cast<int>(n / 1440);
            many.push_back(dalvo::new_event(2031 + day / 300, 1 + day / 25 % 12, 1 + day % 25,
                                            static_cast<int>(n / 60 % 24), static_cast<int>(n % 60), "Work",
                                            persk::tlist[0], "Event " + std::to_string(n), "None.",
                                            {false, false, false}, {}, "", ""));
        }
        std::lock_guard lock(persk::events_mutex);
        persk::events = std::move(many);
    }
    window->changescreen(persk::fake_event("Events."));
    ASSERT_EQ(focused(window->views), program::events_rows::date_view);
    keyboard_in(window->views);
    wxUIActionSimulator keys;
    keys.Char(WXK_DOWN);
    ASSERT_TRUE(pump_until([&] { return window->events->GetItemCount() == hundred_thousand; },
                           std::chrono::seconds(60)));
    EXPECT_EQ(focused(window->views), program::events_rows::category_view);
    EXPECT_EQ(rows_of(window->categories), std::vector<std::string>{"Work"});
    std::vector<std::string> expected;
    {
        std::lock_guard lock(persk::events_mutex);
        expected = program::events_rows::rows_of_group(persk::events, program::events_rows::category_view, "Work");
    }
    ASSERT_EQ(expected.size(), static_cast<std::size_t>(hundred_thousand));
    EXPECT_EQ(rows_of(window->events), expected);
    EXPECT_EQ(expected[12345].substr(expected[12345].find("; ")), "; Event 12345; Never.");

    platform::report_list* list = window->events;
    std::vector<std::string> reported;
    list->Bind(platform::LIST_ROW_SELECTED, [&](platform::list_event& event) {
        reported.push_back(program::utf8(event.GetText()));
        event.Skip();
    });
    keyboard_in(list);
    for (const page_case& key : keys_of_a_long_list) {
        SCOPED_TRACE(key.name);
        list->Focus(key.start);
        list->Select(key.start);
        pump(30);
        reported.clear();
        keys.Char(key.key, key.modifiers);
        const auto arrived = [&] {
            const long at = list->GetFocusedItem();
            if (key.goal == on_next_page) return at > key.start && at < key.start + 200;
            if (key.goal == on_page_before) return at < key.start && at > key.start - 200;
            return at == key.goal;
        };
        EXPECT_TRUE(pump_until(arrived));
        pump(150);  // time for a key that should change nothing to change something
        const long at = list->GetFocusedItem();
        EXPECT_TRUE(arrived()) << at;
        ASSERT_GE(at, 0);
        EXPECT_EQ(list->GetSelectedItemCount(), 1);
        EXPECT_EQ(list->GetFirstSelected(), at);
        const std::string& row = expected[static_cast<std::size_t>(at)];
        EXPECT_EQ(focused(list), row);
        EXPECT_EQ(read_aloud(list, at), row);
        EXPECT_EQ(reported, at == key.start ? std::vector<std::string>{} : std::vector<std::string>{row});
    }

    // Delete on the last row: that event goes, the rows before it stay, and the new last row is
    // the focused and selected one.
    list->Focus(hundred_thousand - 1);
    list->Select(hundred_thousand - 1);
    pump(30);
    keys.Char(WXK_DELETE);
    ASSERT_TRUE(pump_until([&] { return list->GetItemCount() == hundred_thousand - 1; }));
    pump(100);
    expected.pop_back();
    EXPECT_EQ(rows_of(list), expected);
    EXPECT_EQ(list->GetFocusedItem(), hundred_thousand - 2);
    EXPECT_EQ(list->GetFirstSelected(), hundred_thousand - 2);
    EXPECT_EQ(list->GetSelectedItemCount(), 1);
    EXPECT_EQ(read_aloud(list, hundred_thousand - 2), expected.back());

    // Back to the date view: the first day's events, read as shown.
    keyboard_in(window->views);
    keys.Char(WXK_UP);
    ASSERT_TRUE(pump_until([&] { return list->GetItemCount() == 1440; }, std::chrono::seconds(60)));
    EXPECT_EQ(focused(window->views), program::events_rows::date_view);
    EXPECT_EQ(read_aloud(list, 0), "00:00; Event 0; Never.");
    EXPECT_EQ(read_aloud(list, 1439), "23:59; Event 1439; Never.");
}

}  // namespace
