// The Calendar screen: its build, the years and days lists, and Space for today.
#include <wx/uiaction.h>

#include "gui/calendar_fixture.hpp"
#include "platform/timezones.hpp"
#include "dalvo/day_events.hpp"
#include "program/calendar_rows.hpp"

namespace {

using namespace calendar_test;

using calendar_screen = calendar_fixture;

// Checks how the Calendar screen fills its years, months and days lists and how choices, a failing
// refill and Space move them. Tests call the window's handlers or raise events in the lists, then
// read back rows, focus and selection. The years list shows nine years, normally the chosen one
// with four on either side, and the days list follows year and month and counts the shared events
// and notes. The flag persk::ah keeps changeyear from refilling while it is 1 and must be 0 once a
// refill ends. Tests that need a fixed today replace win->read_clock.
std::vector<std::string> nine_years(int centre) {
    std::vector<std::string> out;
    for (int y = centre - 4; y <= centre + 4; ++y) out.push_back(std::to_string(y));
    return out;
}

TEST_F(calendar_screen, the_build_shows_today_counts_nothing_and_switches_no_screen) {
    // No fixed date is set here, so the expected year, month and day are taken from the machine's
    // clock.
    const platform::tz::local_time now = platform::tz::machine_now();
    EXPECT_FALSE(which_after_build.has_value());  // selecting info3's own row switched nothing

    EXPECT_EQ(rows(win->info3),
              (std::vector<std::string>{"Main Screen.", "Clock.", "Calendar.", "Events.", "Settings."}));
    EXPECT_EQ(win->info3->GetFocusedItem(), 2);

    EXPECT_EQ(rows(win->years), nine_years(now.year));
    // Row 4 is the middle of the nine, with four years before it and four after.
    EXPECT_EQ(win->years->GetFocusedItem(), 4);
    EXPECT_TRUE(win->years->IsSelected(4));
    EXPECT_EQ(text(win->years->GetColumnHeading(0)), "Years.");
    EXPECT_EQ(text(win->years->GetName()), "Years.");

    EXPECT_EQ(rows(win->months), persk::months);
    // Months and days count from 1 and rows from 0, hence the - 1 here and for the days below.
    EXPECT_EQ(win->months->GetFocusedItem(), now.month - 1);
    EXPECT_TRUE(win->months->IsSelected(now.month - 1));
    EXPECT_EQ(text(win->months->GetColumnHeading(0)), "months.");
    EXPECT_EQ(text(win->months->GetName()), "months.");

    // The first refill renamed the column; the accessible name stays in lower case.
    EXPECT_EQ(text(win->days->GetColumnHeading(0)), "Days.");
    EXPECT_EQ(text(win->days->GetName()), "days.");
    EXPECT_EQ(win->days->GetFocusedItem(), now.day - 1);
    EXPECT_TRUE(win->days->IsSelected(now.day - 1));
    EXPECT_EQ(win->days->GetSelectedItemCount(), 1);
    // The fixture has emptied the events and notes, so every row must end in zeros; weekday and
    // ordinal depend on today and are left out.
    for (const std::string& row : rows(win->days)) EXPECT_TRUE(row.ends_with("; 0 events and 0 notes")) << row;
    EXPECT_EQ(persk::ah, 0);

    // The panel's children in the order of their making: labels right before what they name.
    std::vector<std::string> children;
    // Labels and buttons are listed by their text and the lists by their accessible name with
    // "list" in front, so that a label and its list can be told apart.
    for (wxWindow* child : win->calendarpanel->GetChildren()) {
        if (dynamic_cast<wxStaticText*>(child) || dynamic_cast<wxButton*>(child)) {
            children.push_back(text(child->GetLabel()));
        } else {
            children.push_back("list " + text(child->GetName()));
        }
    }
    EXPECT_EQ(children, (std::vector<std::string>{"Screen Selection.", "list Screen Selection.", "Years.",
                                                  "list Years.", "Months.", "list months.", "Days.", "list days.",
                                                  "Import ICS.", "Export to ICS.", "Exit!"}));
}

TEST_F(calendar_screen, choosing_a_year_recentres_the_nine_years_on_it) {
    win->changeyear(persk::fake_event("2021"));
    EXPECT_EQ(rows(win->years), nine_years(2021));
    choose(win->months, "March");
    // 2019 can be chosen because the list around 2021 runs from 2017 to 2025; afterwards it runs
    // from 2015 to 2023.
    choose(win->years, "2019");
    EXPECT_EQ(rows(win->years), nine_years(2019));
    EXPECT_EQ(win->years->GetFocusedItem(), 4);
    EXPECT_TRUE(win->years->IsSelected(4));
    EXPECT_EQ(persk::ah, 0);  // the nested selection left the flag clear
    // The days are those of March 2019: the 1st was a Friday.
    EXPECT_EQ(rows(win->days).size(), 31u);
    EXPECT_EQ(rows(win->days)[0], "Friday 1st; 0 events and 0 notes");

    // The middle year chosen again rebuilds the same nine.
    choose(win->years, "2019");
    win->changeyear(persk::fake_event("2019"));
    EXPECT_EQ(rows(win->years), nine_years(2019));
}

TEST_F(calendar_screen, the_years_stay_within_the_calendar_and_text_that_is_no_year_changes_nothing) {
    // Centred on 2 the list would begin at -2, so it is shifted to 1 to 9 and the chosen year is
    // focused away from the middle.
    win->changeyear(persk::fake_event("2"));
    EXPECT_EQ(rows(win->years), nine_years(5));
    EXPECT_EQ(focused_text(win->years), "2");
    // At the other end the list stops at 9991 to 9999, with the chosen year in its last row.
    win->changeyear(persk::fake_event("9999"));
    EXPECT_EQ(rows(win->years), nine_years(9995));
    EXPECT_EQ(focused_text(win->years), "9999");
    // The month is still that of today, so the expected length is worked out from the focused row.
    EXPECT_EQ(rows(win->days).size(), static_cast<std::size_t>(program::calendar::days_in_month(
                                          9999, win->months->GetFocusedItem() + 1)));
    // Covers empty text, letters, a value just outside either end, a negative number and digits
    // followed by a letter; each must leave the years and the flag alone.
    for (const char* bad : {"", "abc", "0", "10000", "-3", "2024x"}) {
        win->changeyear(persk::fake_event(bad));
        EXPECT_EQ(focused_text(win->years), "9999") << bad;
        EXPECT_EQ(persk::ah, 0) << bad;
    }
}

TEST_F(calendar_screen, ah_set_elsewhere_keeps_the_years_and_is_cleared_after_a_refill) {
    win->changeyear(persk::fake_event("2020"));
    // Stands for a refill already under way: the call below must return without touching the
    // years.
    persk::ah = 1;
    win->changeyear(persk::fake_event("2030"));
    EXPECT_EQ(rows(win->years), nine_years(2020));
    // The test clears the flag itself, so the next call does not depend on what the refused one
    // did with it.
    persk::ah = 0;
    win->changeyear(persk::fake_event("2030"));
    EXPECT_EQ(rows(win->years), nine_years(2030));
    EXPECT_EQ(persk::ah, 0);
}

TEST_F(calendar_screen, a_refill_that_fails_still_clears_ah) {
    bool fail = true;
    // wxWidgets tries the handler bound last first, so this one throws in the middle of the
    // refill, when a year is selected. With fail off, Skip passes the event on to the window's own
    // handler.
    win->years->Bind(platform::LIST_ROW_SELECTED, [&](platform::list_event& event) {
        event.Skip();
        if (fail) throw std::runtime_error("the refill failed");
    });
    EXPECT_THROW(win->changeyear(persk::fake_event("2030")), std::runtime_error);
    EXPECT_EQ(persk::ah, 0);
    fail = false;
    // A flag left at 1 would make this call do nothing, so the new rows show that the window still
    // works after the failure.
    win->changeyear(persk::fake_event("2040"));
    EXPECT_EQ(rows(win->years), nine_years(2040));
}

TEST_F(calendar_screen, months_have_their_lengths_weekdays_and_ordinals) {
    // February covers the leap year rule: 2024 divides by 4 and has 29 days, 1900 divides by 100
    // but not by 400 and has 28, 2000 divides by 400 and has 29. With 29 days the first and last
    // fall on the same weekday, four weeks apart.
    const struct {
        int year;
        const char* month;
        std::size_t length;
        const char* first;
        const char* last;
    } cases[] = {
        {2024, "February", 29, "Thursday 1st; 0 events and 0 notes", "Thursday 29th; 0 events and 0 notes"},
        {2023, "February", 28, "Wednesday 1st; 0 events and 0 notes", "Tuesday 28th; 0 events and 0 notes"},
        {1900, "February", 28, "Thursday 1st; 0 events and 0 notes", "Wednesday 28th; 0 events and 0 notes"},
        {2000, "February", 29, "Tuesday 1st; 0 events and 0 notes", "Tuesday 29th; 0 events and 0 notes"},
        {2024, "January", 31, "Monday 1st; 0 events and 0 notes", "Wednesday 31st; 0 events and 0 notes"},
        {2024, "April", 30, "Monday 1st; 0 events and 0 notes", "Tuesday 30th; 0 events and 0 notes"},
        {2024, "September", 30, "Sunday 1st; 0 events and 0 notes", "Monday 30th; 0 events and 0 notes"},
    };
    for (const auto& c : cases) {
        win->changeyear(persk::fake_event(std::to_string(c.year)));
        choose(win->months, c.month);
        const auto days = rows(win->days);
        // A wrong length ends the test here, before front and back could be called on an empty
        // list.
        ASSERT_EQ(days.size(), c.length) << c.year << " " << c.month;
        EXPECT_EQ(days.front(), c.first);
        EXPECT_EQ(days.back(), c.last);
    }
    win->changeyear(persk::fake_event("2024"));
    choose(win->months, "January");
    const auto days = rows(win->days);
    // The 11th, 12th and 13th take "th" although they end in 1, 2 and 3, while the 21st, 22nd,
    // 23rd and 31st follow their last digit.
    const struct {
        int day;
        const char* start;
    } ordinals[] = {{2, "Tuesday 2nd;"},   {3, "Wednesday 3rd;"}, {4, "Thursday 4th;"}, {11, "Thursday 11th;"},
                    {12, "Friday 12th;"},  {13, "Saturday 13th;"}, {14, "Sunday 14th;"}, {15, "Monday 15th;"},
                    {21, "Sunday 21st;"},  {22, "Monday 22nd;"},   {23, "Tuesday 23rd;"}, {31, "Wednesday 31st;"}};
    for (const auto& o : ordinals) EXPECT_TRUE(days[o.day - 1].starts_with(o.start)) << days[o.day - 1];
}

TEST_F(calendar_screen, the_chosen_day_is_kept_or_becomes_the_month_end) {
    win->changeyear(persk::fake_event("2024"));
    choose(win->months, "January");
    // Row 30 is the 31st, a day that February lacks.
    win->days->Focus(30);
    win->days->Select(30);
    choose(win->months, "February");
    EXPECT_EQ(win->days->GetFocusedItem(), 28);  // the 29th, February's last
    EXPECT_TRUE(win->days->IsSelected(28));
    EXPECT_EQ(win->days->GetSelectedItemCount(), 1);
    choose(win->months, "March");
    EXPECT_EQ(win->days->GetFocusedItem(), 28);  // still the 29th, not the 31st
    // March 2023 keeps the 29th; only the change to February 2023, with its 28 days, moves the
    // choice to row 27.
    choose(win->years, "2023");
    choose(win->months, "February");
    EXPECT_EQ(win->days->GetFocusedItem(), 27);
    // The row is focused but not selected, which shows that the focused row decides which day is
    // kept.
    win->days->Focus(9);
    choose(win->years, "2025");
    EXPECT_EQ(win->days->GetFocusedItem(), 9);
}

TEST_F(calendar_screen, each_day_counts_its_events_and_note_lines) {
    add_event(2024, 3, 22, 9, 0, "Dentist");
    add_event(2024, 3, 23, 9, 0, "Haircut");
    add_event(2024, 3, 23, 18, 0, "Cinema");
    add_event(2024, 3, 25, 8, 0, "Standup", {0, 0, 1, 0, 0});  // daily from the 25th
    set_notes({{"2024:3:22", {"Bring the card"}},
                {"2024:3:24", {"a", "b", "c"}},
                {"2024:3:26", {}},                  // an empty list counts no lines
                {"2024:03:27", {"leading zeros"}}}); // not the key of any day
    win->changeyear(persk::fake_event("2024"));
    choose(win->months, "March");
    const auto days = rows(win->days);
    // One event takes the singular, while notes are plural even for one.
    EXPECT_EQ(days[21], "Friday 22nd; 1 event and 1 notes");
    EXPECT_EQ(days[22], "Saturday 23rd; 2 events and 0 notes");
    EXPECT_EQ(days[23], "Sunday 24th; 0 events and 3 notes");
    EXPECT_EQ(days[24], "Monday 25th; 1 event and 0 notes");
    // The daily event counts on each day from its start on the 25th, and the 26th's empty list of
    // notes adds nothing.
    EXPECT_EQ(days[25], "Tuesday 26th; 1 event and 0 notes");
    // The key written "2024:03:27" does not match this day, which is looked up as "2024:3:27", so
    // its note is not counted.
    EXPECT_EQ(days[26], "Wednesday 27th; 1 event and 0 notes");
    EXPECT_EQ(days[20], "Thursday 21st; 0 events and 0 notes");

    // Recounting the same way whoever asks.
    win->update_days(0);
    EXPECT_EQ(rows(win->days), days);
    platform::list_event selected(platform::LIST_ROW_SELECTED, win->months->GetId());
    win->update_days(selected);
    EXPECT_EQ(rows(win->days), days);
    // The call goes through the base class here and must give the same rows.
    persk::main_window* as_module_sees_it = win;
    as_module_sees_it->update_days(0);
    EXPECT_EQ(rows(win->days), days);
}

// The days list counts a month in one pass; each row must still say what count_events says.
TEST_F(calendar_screen, every_row_counts_what_count_events_counts_for_its_day) {
    // No repeat, a step in each of the five places alone, a longer step in the third, and one that
    // mixes two places.
    const persk::repeat_steps steps[] = {{0, 0, 0, 0, 0}, {1, 0, 0, 0, 0}, {0, 1, 0, 0, 0}, {0, 0, 1, 0, 0},
                                         {0, 0, 3, 0, 0}, {0, 0, 0, 7, 0}, {0, 0, 0, 0, 90}, {0, 2, 5, 0, 0}};
    int n = 0;
    for (int year : {2023, 2024, 2025})
        for (int month : {1, 2, 3, 12})
            for (const auto& repeat : steps) {
                ++n;
                // The arithmetic spreads the events while keeping them valid: the day is 1, 8, 15
                // or 22, which every month has. The first event, n = 1, falls on the 8th at 1:13.
                add_event(year, month, 1 + (n * 7) % 28, n % 24, (n * 13) % 60, "e", repeat);
            }
    {
        // Records the loader may bring that no builder makes: an hour past the day, a day past the month.
        std::lock_guard lock(persk::events_mutex);
        // The copy is of a daily event, so the impossible hour is met on many days; the record
        // moved to day 40 below does not repeat.
        persk::events.push_back(persk::events[3]);
        persk::events.back().hour = 25;
        persk::events.push_back(persk::events[0]);
        persk::events.back().day = 40;
    }
    for (int year : {2024, 2025})
        for (const char* month : {"February", "March", "December"}) {
            win->changeyear(persk::fake_event(std::to_string(year)));
            choose(win->months, month);
            const auto days = rows(win->days);
            // The month's number is its position in the list plus 1, so March at index 2 gives 3.
            const int m = static_cast<int>(std::find(persk::months.begin(), persk::months.end(), month) -
                                           persk::months.begin()) + 1;
            for (std::size_t d = 1; d <= days.size(); ++d) {
                // count_events works out one day at a time and serves as the reference for the
                // row.
                const int count = dalvo::count_events(year, m, static_cast<int>(d));
                const std::string said = "; " + std::to_string(count) + (count == 1 ? " event" : " events") + " and 0 notes";
                EXPECT_TRUE(days[d - 1].ends_with(said)) << days[d - 1] << " expected" << said;
            }
        }
}

// Space in a calendar list: all three lists go to today, whatever they showed.
TEST_F(calendar_screen, space_jumps_to_today_even_on_a_leap_day_seen_from_a_common_year) {
    // Today is a 29th of February, while the lists are first set to 2031, which has none. The day
    // is reached only if the days are those of 2024 by the time it is chosen.
    win->read_clock = [] { return date(2024, 2, 29); };
    // The key is sent once from each list, and each round first moves all three away from today.
    for (platform::report_list* list : {win->years, win->months, win->days}) {
        win->changeyear(persk::fake_event("2031"));
        choose(win->months, "June");
        win->days->Focus(14);
        platform::list_event space(platform::LIST_KEY_DOWN, list->GetId());
        space.SetKey(WXK_SPACE, 0);
        win->cpress(space);
        EXPECT_FALSE(space.GetSkipped()) << "Space must not reach the list";
        EXPECT_EQ(rows(win->years), nine_years(2024)) << list->GetName();
        EXPECT_EQ(win->years->GetFocusedItem(), 4);
        EXPECT_EQ(focused_text(win->months), "February");
        EXPECT_EQ(rows(win->days).size(), 29u);
        EXPECT_EQ(win->days->GetFocusedItem(), 28);
        EXPECT_TRUE(win->days->IsSelected(28));
        EXPECT_EQ(persk::ah, 0);
    }
    // Other keys pass on to the list.
    platform::list_event down(platform::LIST_KEY_DOWN, win->months->GetId());
    // A skipped event goes on to the list's own handling, which the arrow keys need in order to
    // move the row.
    down.SetKey(WXK_DOWN, 0);
    win->cpress(down);
    EXPECT_TRUE(down.GetSkipped());
}

TEST_F(calendar_screen, keys_typed_in_the_lists) {
    win->read_clock = [] { return date(2026, 7, 9); };
    win->changeyear(persk::fake_event("2027"));
    choose(win->months, "March");
    win->days->Focus(30);
    win->days->Select(30);
    win->SetSize(1000, 700);
    win->Raise();
    win->months->SetFocus();
    // The focus may be reported by the list itself or by FindFocus, and either is accepted.
    ASSERT_TRUE(gui_test::pump_until([&] { return win->months->HasFocus() || wxWindow::FindFocus() == win->months; }));
    gui_test::pump(100);
    wxUIActionSimulator keys;

    // Down on March: April, 30 days, the 31st becomes the 30th.
    keys.Char(WXK_DOWN);
    // The key takes effect through the event queue, so the test waits for the new month before it
    // reads the days.
    ASSERT_TRUE(gui_test::pump_until([&] { return focused_text(win->months) == "April"; }));
    EXPECT_EQ(rows(win->days).size(), 30u);
    EXPECT_EQ(win->days->GetFocusedItem(), 29);

    // Space: today in all three lists, the focus stays in the months list and no row is toggled.
    keys.Char(' ');
    ASSERT_TRUE(gui_test::pump_until([&] { return focused_text(win->months) == "July"; }));
    gui_test::pump(50);
    EXPECT_EQ(rows(win->years), nine_years(2026));
    // Row 8 is the 9th and, in the months list, row 6 is July.
    EXPECT_EQ(win->days->GetFocusedItem(), 8);
    EXPECT_TRUE(win->months->IsSelected(6));
    EXPECT_TRUE(win->months->HasFocus() || wxWindow::FindFocus() == win->months);

    // Space in the days list, shown on another day.
    win->days->SetFocus();
    ASSERT_TRUE(gui_test::pump_until([&] { return win->days->HasFocus() || wxWindow::FindFocus() == win->days; }));
    // Moved to the 3rd first, so that reaching row 8 again can only come from Space.
    win->days->Focus(2);
    gui_test::pump(50);
    keys.Char(' ');
    ASSERT_TRUE(gui_test::pump_until([&] { return win->days->GetFocusedItem() == 8; }));
    EXPECT_TRUE(win->days->IsSelected(8));
    EXPECT_TRUE(win->days->HasFocus() || wxWindow::FindFocus() == win->days);
}

TEST_F(calendar_screen, space_on_the_screen_list_is_not_the_calendars) {
    win->read_clock = [] { return date(2026, 7, 9); };
    win->changeyear(persk::fake_event("2031"));
    win->SetSize(1000, 700);
    win->Raise();
    win->info3->SetFocus();
    ASSERT_TRUE(gui_test::pump_until([&] { return win->info3->HasFocus() || wxWindow::FindFocus() == win->info3; }));
    gui_test::pump(100);
    wxUIActionSimulator keys;
    keys.Char(' ');
    // Nothing is expected to change, so there is no state to wait for; a fixed time gives a wrong
    // jump the chance to show.
    gui_test::pump(200);
    // A jump to today would have centred the years on 2026.
    EXPECT_EQ(rows(win->years), nine_years(2031));
}

}  // namespace
