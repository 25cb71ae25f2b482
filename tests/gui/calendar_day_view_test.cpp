// The day view: the open day's events, then its notes; closing it back to the Calendar screen.
#include "gui/calendar_fixture.hpp"
#include "program/calendar_rows.hpp"

namespace {

using namespace calendar_test;

using day_view = calendar_fixture;

// Looks only at the panel's direct children, in their order in the window, and skips whatever is
// not a button; a test can thus check both which buttons there are and how they follow each other.
std::vector<std::string> labels(wxWindow* panel) {
    std::vector<std::string> out;
    for (wxWindow* child : panel->GetChildren())
        if (auto* button = dynamic_cast<wxButton*>(child)) out.push_back(text(button->GetLabel()));
    return out;
}

TEST_F(day_view, a_day_without_events_or_notes_shows_no_events) {
    open_day(2027, 3, 22);
    ASSERT_NE(win->apanel, nullptr);
    EXPECT_TRUE(win->apanel->IsShown());
    EXPECT_FALSE(win->calendarpanel->IsShown());
    EXPECT_EQ(rows(win->a), std::vector<std::string>{"No events."});
    EXPECT_EQ(win->a->GetFocusedItem(), 0);
    EXPECT_TRUE(win->a->IsSelected(0));
    EXPECT_EQ(text(win->a->GetColumnHeading(0)), "Events.");
    EXPECT_EQ(text(win->a->GetName()), "Events.");
    EXPECT_EQ(labels(win->apanel), (std::vector<std::string>{"Manage Notes.", "Close."}));
    EXPECT_EQ(std::vector<int>({win->year, win->month, win->day}), std::vector<int>({2027, 3, 22}));
    // Opening the day view leaves the screen named as it was.
    EXPECT_EQ(persk::which, "Calendar.");
}

TEST_F(day_view, events_come_first_then_the_notes_numbered_from_one) {
    set_notes({{"2027:3:1", {"Call the plumber", "Grüße an Zoë — 日本"}}});
    open_day(2027, 3, 1);
    // The "No events." row stays when the day has notes, so the first note is at index 1 although
    // it is numbered 1 for the user as well.
    EXPECT_EQ(rows(win->a), (std::vector<std::string>{"No events.", "Note 1: Call the plumber",
                                                      "Note 2: Grüße an Zoë — 日本"}));
    EXPECT_EQ(std::vector<int>({win->year, win->month, win->day}), std::vector<int>({2027, 3, 1}));

    // The view is closed and opened again so that its rows are built anew with the events added
    // below.
    press(win->apanel, "Close.");
    add_event(2027, 3, 1, 9, 5, "Dentist");
    add_event(2027, 2, 1, 7, 0, "Gym", {0, 1, 0, 0, 0});  // monthly on the 1st
    open_day(2027, 3, 1);
    // The monthly event shows the date it began, February 1st, not the day that is open. It comes
    // second although its date and its time are both earlier, so the rows are not sorted by
    // either.
    EXPECT_EQ(rows(win->a),
              (std::vector<std::string>{"Monday, March 1st, 2027, at 09:05; Dentist; Never.",
                                        "Monday, February 1st, 2027, at 07:00; Gym; Every 1 month",
                                        "Note 1: Call the plumber", "Note 2: Grüße an Zoë — 日本"}));
}

TEST_F(day_view, the_day_is_read_back_from_the_focused_rows) {
    // The days cover the endings st, nd and th, with 11 as a number that ends in 1 but takes "th",
    // as well as a leap day and the last day of a year.
    const struct {
        int year, month, day;
    } cases[] = {{2027, 3, 22}, {2027, 3, 1}, {2024, 2, 29}, {2027, 12, 31}, {2027, 1, 11}};
    for (const auto& c : cases) {
        open_day(c.year, c.month, c.day);
        EXPECT_EQ(std::vector<int>({win->year, win->month, win->day}), std::vector<int>({c.year, c.month, c.day}));
        press(win->apanel, "Close.");
    }
    EXPECT_EQ(program::calendar::day_of_row("Monday 22nd; 0 events and 0 notes"), 22);
    EXPECT_EQ(program::calendar::day_of_row("Monday 1st; 1 event and 0 notes"), 1);
    // No day comes back for an empty text, a missing number, a missing semicolon, letters in place
    // of the number, or a second space before it.
    for (const char* bad : {"", "Monday", "Monday 1st", "Monday xxst; 0", "Monday  1st; 0"})
        EXPECT_EQ(program::calendar::day_of_row(bad), std::nullopt) << bad;
}

TEST_F(day_view, close_and_activating_any_row_return_to_the_calendar_screen) {
    set_notes({{"2027:5:4", {"one", "two"}}});
    for (int way = 0; way < 2; ++way) {
        open_day(2027, 5, 4);
        // Kept because closing sets win->apanel to null while the panel itself lives on for a
        // while.
        wxWindow* panel = win->apanel;
        // "No events." and the two notes make three rows, which puts the second note at index 2.
        ASSERT_EQ(rows(win->a).size(), 3u);
        if (way == 0) {
            press(panel, "Close.", false);
        } else {
            // Enter on the second note row closes as "Close." does.
            platform::list_event enter(platform::LIST_ROW_ACTIVATED, win->a->GetId());
            enter.SetIndex(2);
            enter.SetText(win->a->GetItemText(2));
            win->a->GetEventHandler()->ProcessEvent(enter);
        }
        EXPECT_EQ(win->apanel, nullptr);
        EXPECT_FALSE(panel->IsShown());
        EXPECT_TRUE(win->calendarpanel->IsShown());
        EXPECT_EQ(persk::which, "Calendar.");
        EXPECT_EQ(win->info3->GetFocusedItem(), 2);
        // The panel stays while a screen reader tells where the focus landed, and is deleted once
        // the focus moves on.
        ASSERT_TRUE(gui_test::move_focus_on(win, {win->days, win->months}));
        // From here on the panel may be deleted, so the loop only compares its address with the
        // window's children and never calls it.
        ASSERT_TRUE(gui_test::pump_until([&] {
            for (wxWindow* child : win->GetChildren())
                if (child == panel) return false;
            return true;
        }));
        EXPECT_EQ(win->a, nullptr);
        // The days list keeps the open day.
        EXPECT_EQ(win->days->GetFocusedItem(), 3);
    }
}

// With the list emptied, row 0 has no text to read a day from; view_events has to give up before
// it creates the panel or hides the calendar.
TEST_F(day_view, a_day_view_that_cannot_read_its_day_leaves_the_screen_as_it_was) {
    win->days->DeleteAllItems();
    win->view_events(0);
    EXPECT_EQ(win->apanel, nullptr);
    EXPECT_TRUE(win->calendarpanel->IsShown());
}

}  // namespace
