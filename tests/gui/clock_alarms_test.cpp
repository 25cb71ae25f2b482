// The alarms and timers screen with its add alarm and add timer screens.
#include <wx/stattext.h>

#include "gui/clock_fixture.hpp"
#include "gui/support/scripted_dialogs.hpp"
#include "program/workers.hpp"

namespace {

using clock_test::at;
using strings = std::vector<std::string>;

// `win->alarmpanel` stands for whichever of the alarms, add alarm and add timer screens is
// showing, so the tests read it afresh for each press instead of keeping the pointer.
struct alarms_screen : clock_test::clock_window {
    // The entries go in after open(), which clears persk::alarms, and before the button is
    // pressed, because the list takes its rows when the screen is built.
    void open_alarms(std::vector<persk::alarm_entry> pending = {}) {
        open({"Europe/Paris", "Asia/Tokyo"});
        persk::alarms = std::move(pending);
        press(button(win->timepanel, "Alarms and timers."));
        ASSERT_NE(win->alarmpanel, nullptr);
    }
    // Describes a panel's children in creation order: a list by its name and first column heading,
    // anything else by its label.
    static strings made_on(wxWindow* panel) {
        strings made;
        for (wxWindow* child : panel->GetChildren()) {
            if (auto* list = dynamic_cast<platform::report_list*>(child)) {
                made.push_back("list " + list->GetName().utf8_string() + " / " +
                               list->GetColumnHeading(0).utf8_string());
            } else {
                made.push_back(child->GetLabel().utf8_string());
            }
        }
        return made;
    }
    void wait_for_focus(wxWindow* target) {
        gui_test::pump_until([&] { return has_focus(target); });
        EXPECT_TRUE(has_focus(target));
    }
};

TEST_F(alarms_screen, with_nothing_pending_the_list_is_empty_and_has_the_focus) {
    open_alarms();
    EXPECT_FALSE(win->timepanel->IsShown());
    EXPECT_EQ(made_on(win->alarmpanel), (strings{"Alarms and timers.", "list Alarms and Timers. / Alarms and Timers.",
                                                 "Add timer.", "Add alarm.", "Close."}));
    EXPECT_EQ(win->alarms->GetItemCount(), 0);
    // No row can be focused in an empty list, yet the list control itself still takes the keyboard
    // focus.
    EXPECT_EQ(win->alarms->GetFocusedItem(), -1);
    EXPECT_EQ(persk::which, "Clock.");
    wait_for_focus(win->alarms);
}

TEST_F(alarms_screen, lists_the_pending_entries_in_the_order_they_were_set) {
    // The times are out of order on purpose: sorted by time, 06:30 would come first instead of
    // last.
    open_alarms({{"09:00 on March 3rd", 9, 0, 0}, {"Timer for a minute", 14, 38, 12}, {"06:30 on March 3rd", 6, 30, 0}});
    EXPECT_EQ(rows(win->alarms), (strings{"09:00 on March 3rd", "Timer for a minute", "06:30 on March 3rd"}));
    EXPECT_EQ(win->alarms->GetFocusedItem(), 0);
    EXPECT_TRUE(win->alarms->IsSelected(0));
    wait_for_focus(win->alarms);
}

TEST_F(alarms_screen, close_returns_to_the_clock_screen) {
    open_alarms();
    // The window the user works in: its focus moves are told.
    win->Raise();
    ASSERT_TRUE(gui_test::pump_until([&] { return win->IsActive(); }));
    // Kept because closing sets `win->alarmpanel` to null while the panel itself lives on for a
    // while.
    wxPanel* old = win->alarmpanel;
    press(button(win->alarmpanel, "Close."));
    EXPECT_EQ(win->alarmpanel, nullptr);
    EXPECT_FALSE(old->IsShown());
    EXPECT_TRUE(win->timepanel->IsShown());
    EXPECT_EQ(persk::which, "Clock.");
    EXPECT_EQ(win->info2->GetFocusedItem(), 1);
    EXPECT_TRUE(win->info2->IsSelected(1));
    wait_for_focus(win->info2);
    // The closed panel stays while a screen reader tells where the focus landed, and is freed once
    // the focus moves on.
    gui_test::pump(20);  // the close is handled in full: the focus rests there
    EXPECT_NE(win->GetChildren().IndexOf(old), wxNOT_FOUND);
    win->clocks->SetFocus();
    // IndexOf compares pointers and does not read the panel, so `old` can still be looked up once
    // the panel has been freed.
    EXPECT_TRUE(gui_test::pump_until([&] { return win->GetChildren().IndexOf(old) == wxNOT_FOUND; }));
}

TEST_F(alarms_screen, an_entry_that_fires_while_shown_stays_a_row_until_the_screen_is_built_again) {
    const auto dialogs = gui_test::scripted_dialogs::install();
    open_alarms({{"Timer for ten seconds", 14, 37, 10}, {"15:00 on March 2nd", 15, 0, 0}});
    // Matches the first entry to the second, 14:37:10, while the one for 15:00:00 stays pending.
    win->fire_due_alarms(at(14, 37, 10));
    gui_test::pump_until([&] { return !dialogs->of_kind("message").empty(); });
    // Waits for the workers before counting, so that a second message from one of them would be
    // counted too.
    program::workers::join_all();
    ASSERT_EQ(dialogs->of_kind("message").size(), 1u);
    EXPECT_EQ(persk::alarms, (std::vector<persk::alarm_entry>{{"15:00 on March 2nd", 15, 0, 0}}));
    // The entry has left persk::alarms, but the list keeps the two rows it was built with.
    EXPECT_EQ(rows(win->alarms), (strings{"Timer for ten seconds", "15:00 on March 2nd"}));

    // Going to another screen and back builds the alarms screen again, this time from the one
    // entry left.
    press(button(win->alarmpanel, "Add timer."));
    press(button(win->alarmpanel, "Close."));
    EXPECT_EQ(rows(win->alarms), strings{"15:00 on March 2nd"});
}

TEST_F(alarms_screen, add_alarm_opens_at_the_current_hour_and_minute) {
    struct opening {
        platform::tz::local_time now;
        long hour, minute;
    };
    // An ordinary time and both ends of the day, where the focused rows are the first and the last
    // of each list.
    for (const opening& each : {opening{at(14, 37, 12), 14, 37}, opening{at(0, 0, 0), 0, 0}, opening{at(23, 59, 59), 23, 59}}) {
        // Joins hour and minute into one number for the failure message: 14 and 37 give 1437,
        // midnight gives 0.
        SCOPED_TRACE(each.hour * 100 + each.minute);
        open_alarms();
        // Set after open_alarms() and before the press, as the add alarm screen picks its rows
        // from the clock when it opens.
        local = each.now;
        press(button(win->alarmpanel, "Add alarm."));
        EXPECT_EQ(made_on(win->alarmpanel), (strings{"list Hour. / Hour.", "list Minute. / Minute.", "Add.", "Close."}));
        EXPECT_EQ(win->hours->GetItemCount(), 24);
        // Row numbers equal the values they show, padded to two digits, so an hour or minute can
        // be used directly as a row.
        EXPECT_EQ(win->hours->GetItemText(7), "07");
        EXPECT_EQ(win->minutes->GetItemCount(), 60);
        EXPECT_EQ(win->minutes->GetItemText(5), "05");
        EXPECT_EQ(win->minutes->GetItemText(59), "59");
        EXPECT_EQ(win->hours->GetFocusedItem(), each.hour);
        EXPECT_TRUE(win->hours->IsSelected(each.hour));
        EXPECT_EQ(win->minutes->GetFocusedItem(), each.minute);
        EXPECT_TRUE(win->minutes->IsSelected(each.minute));
        wait_for_focus(win->hours);
        // Each round builds a window of its own, so this one is destroyed here. `win` is then
        // cleared so that the TearDown run after the test does not destroy it a second time.
        TearDown();
        win = nullptr;
    }
}

TEST_F(alarms_screen, add_stores_the_focused_time_for_today_or_tomorrow_and_comes_back) {
    struct setting {
        platform::tz::local_time now;
        long hour, minute;
        const char* label;
    };
    // A time later than now is for today, an earlier one for tomorrow. Seconds are left out of the
    // comparison: at 14:37:40, 14:37 still counts as today and 14:36 as tomorrow. The last two
    // rows carry the date over the end of a year and into a leap day.
    const setting settings[] = {
        {at(6, 0, 0, 2024, 3, 2), 7, 5, "07:05 on March 2nd"},
        {at(8, 0, 0, 2024, 3, 2), 7, 5, "07:05 on March 3rd"},
        {at(14, 37, 40, 2024, 3, 2), 14, 36, "14:36 on March 3rd"},
        {at(14, 37, 40, 2024, 3, 2), 14, 37, "14:37 on March 2nd"},
        {at(23, 0, 0, 2023, 12, 31), 22, 59, "22:59 on January 1st"},
        {at(12, 0, 0, 2024, 2, 28), 0, 0, "00:00 on February 29th"},
    };
    // Starts with one entry, so that adding at the end can be told from adding at the front or
    // replacing the list.
    open_alarms({{"Timer for ten seconds", 1, 2, 3}});
    std::vector<persk::alarm_entry> expected = persk::alarms;
    for (const setting& each : settings) {
        SCOPED_TRACE(each.label);
        press(button(win->alarmpanel, "Add alarm."));
        // The focused rows count, not the selected ones.
        win->hours->Focus(each.hour);
        win->minutes->Focus(each.minute);
        // Changed while the screen is already open: the day is decided by the clock at the press
        // of Add, not by the time the lists opened at.
        local = each.now;
        press(button(win->alarmpanel, "Add."));
        // An alarm's seconds are 0 even when it is set at 14:37:40.
        expected.push_back({each.label, static_cast<int>(each.hour), static_cast<int>(each.minute), 0});
        EXPECT_EQ(persk::alarms, expected);
        // Back on a rebuilt alarms screen, the new alarm last.
        ASSERT_NE(win->alarms, nullptr);
        EXPECT_EQ(win->alarms->GetItemCount(), static_cast<long>(expected.size()));
        EXPECT_EQ(win->alarms->GetItemText(win->alarms->GetItemCount() - 1), each.label);
        // The focus returns to the first row although the new alarm is in the last.
        EXPECT_EQ(win->alarms->GetFocusedItem(), 0);
        EXPECT_TRUE(win->alarms->IsSelected(0));
        wait_for_focus(win->alarms);
    }
}

TEST_F(alarms_screen, the_same_time_twice_gives_two_alarms_and_close_adds_nothing) {
    open_alarms();
    // 11:15 is still ahead at 10:00, so both alarms fall on March 2nd, the default day of at().
    local = at(10, 0, 0);
    for (int n = 0; n < 2; ++n) {
        press(button(win->alarmpanel, "Add alarm."));
        win->hours->Focus(11);
        win->minutes->Focus(15);
        press(button(win->alarmpanel, "Add."));
    }
    // A third round that ends with Close instead of Add must leave the two entries as they are.
    press(button(win->alarmpanel, "Add alarm."));
    press(button(win->alarmpanel, "Close."));
    EXPECT_EQ(persk::alarms, (std::vector<persk::alarm_entry>{{"11:15 on March 2nd", 11, 15, 0},
                                                              {"11:15 on March 2nd", 11, 15, 0}}));
    EXPECT_EQ(rows(win->alarms), (strings{"11:15 on March 2nd", "11:15 on March 2nd"}));
}

TEST_F(alarms_screen, add_timer_offers_the_fourteen_durations) {
    open_alarms();
    press(button(win->alarmpanel, "Add timer."));
    EXPECT_EQ(made_on(win->alarmpanel), (strings{"list Timer. / Timer.", "Close."}));
    // The order matters beyond the display: the tests that set timers pick a duration by its row,
    // such as 4 for two minutes.
    EXPECT_EQ(rows(win->timers),
              (strings{"ten seconds", "twenty seconds", "thirty seconds", "a minute", "two minutes", "three minutes",
                       "four minutes", "five minutes", "ten minutes", "fifteen minutes", "thirty minutes", "an hour",
                       "two hours", "three hours"}));
    EXPECT_EQ(win->timers->GetFocusedItem(), 0);
    EXPECT_TRUE(win->timers->IsSelected(0));
    wait_for_focus(win->timers);
    // Moving through the list sets nothing.
    key(WXK_DOWN);
    EXPECT_TRUE(persk::alarms.empty());
    press(button(win->alarmpanel, "Close."));
    EXPECT_TRUE(persk::alarms.empty());
    EXPECT_EQ(win->alarms->GetItemCount(), 0);
}

TEST_F(alarms_screen, activating_a_duration_sets_a_timer_that_ends_that_long_from_now) {
    struct setting {
        platform::tz::local_time now;
        long row;
        persk::alarm_entry entry;
    };
    // Two minutes from 23:59:30 wraps to 00:01:30, and three hours from 22:30 to 01:30. Ten
    // seconds from 12:00:55 carries into the minute, giving 12:01:05. Fractions are dropped, not
    // rounded: an hour from 10:15:07.9 ends at 11:15:07.
    const setting settings[] = {
        {at(23, 59, 30, 2024, 3, 2, 400000), 4, {"Timer for two minutes", 0, 1, 30}},
        {at(10, 15, 7, 2024, 3, 2, 900000), 11, {"Timer for an hour", 11, 15, 7}},
        {at(22, 30, 0), 13, {"Timer for three hours", 1, 30, 0}},
        {at(12, 0, 55), 0, {"Timer for ten seconds", 12, 1, 5}},
    };
    open_alarms();
    std::vector<persk::alarm_entry> expected;
    for (const setting& each : settings) {
        SCOPED_TRACE(each.entry.label);
        press(button(win->alarmpanel, "Add timer."));
        // Set once the list is open, so the end is counted from the activation and not from the
        // opening of the screen.
        local = each.now;
        // activate() sends the event without moving the focus off row 0, so the duration has to
        // come from the event.
        activate(win->timers, each.row);
        expected.push_back(each.entry);
        EXPECT_EQ(persk::alarms, expected);
        ASSERT_NE(win->alarms, nullptr);
        EXPECT_EQ(rows(win->alarms).back(), each.entry.label);
        wait_for_focus(win->alarms);
    }
}

// Takes the keyboard's path, where the list raises the activation itself. Down moves from row 0 to
// row 1, twenty seconds, and Enter at 08:00:00 gives an end at 08:00:20.
TEST_F(alarms_screen, enter_in_the_duration_list_sets_the_focused_timer) {
    open_alarms();
    press(button(win->alarmpanel, "Add timer."));
    local = at(8, 0, 0);
    focus(win->timers);
    key(WXK_DOWN);
    key(WXK_RETURN);
    EXPECT_EQ(persk::alarms, (std::vector<persk::alarm_entry>{{"Timer for twenty seconds", 8, 0, 20}}));
}

}  // namespace
