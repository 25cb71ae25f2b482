// The event information view: its text, opening on an activated row, and closing.
#include "gui/events_support.hpp"

#include <wx/button.h>
#include <wx/stattext.h>

#include "program/events_info.hpp"

namespace {

using events_test::record;
using strings = std::vector<std::string>;

// Rows are activated by calling show_event directly, and the view is judged by the text in its
// field.
struct events_info : events_test::events_screen {
    // Activates the row as Enter or a double click does.
    void activate(const std::string& row) {
        // Only the text is set, no row index, so the record has to be found by what its row says.
        platform::list_event event(platform::LIST_ROW_ACTIVATED);
        event.SetText(row);
        win->show_event(event);
    }
    // Without an open view this gives a marker text, so a comparison fails with a readable message
    // instead of following a null pointer.
    std::string shown_text() const { return win->t4 ? win->t4->GetValue().utf8_string() : "<no view>"; }
};

// A plain TEST, as the text is made from a record alone and no window is needed.
TEST(events_information, the_text_of_a_local_a_google_and_an_outlook_event) {
    auto local = record(2031, 3, 3, 9, 5, "Dentist", "Health");
    local.alarmtype = "Single.";
    // Each true adds one line. The first gives the 15 minutes, the third the day, and the false
    // between them gives nothing.
    local.reminders = {true, false, true};
    // The numbers are written without leading zeros, so five past nine reads "9:5", unlike the
    // "09:00" of the list rows. With no organiser and no attenders set, the lines read "You." and
    // "No attenders."
    EXPECT_EQ(program::event_information(local),
              "Date: Monday, March 3rd, 2031\n"
              "time: 9:5\n"
              "Category: Health\n"
              "Status: attending\n"
              "Alarm Type: Single.\n"
              "Organiser: You.\n"
              "No attenders.\n"
              "Remind 15 minutes before the event.\n"
              "Remind a day before the event.\n"
              "Repeats: Never.\n"
              "Dentist")
        << "ends with the event's own text, no line break";

    // In the repeat numbers only the second is set, and it gives "Every 1 month". With all
    // reminders false there is no reminder line, and the location line appears because a location
    // is set below.
    auto google = record(2031, 3, 3, 0, 0, "Planning", events_test::primary, {0, 1, 0, 0, 0});
    google.alarmtype = "None.";
    google.reminders = {false, false, false, false};
    google.confirmed = "needsAction";
    google.org = "The Boss (boss@example.com)";
    google.location = "Room 4";
    google.attenders = {{events_test::me, "needsAction", true}, {"guest@example.org", "accepted", std::nullopt}};
    google.gc = {{events_test::primary, "g1"}};
    persk::format = 12;  // the time line has no 12-hour form
    EXPECT_EQ(program::event_information(google),
              "Date: Monday, March 3rd, 2031\n"
              "time: 0:0\n"
              "Category: primary@example.com\n"
              "Status: needsAction\n"
              "Alarm Type: None.\n"
              "Organiser: The Boss (boss@example.com)\n"
              "Attenders:\n"
              "robin@example.com: needsAction\n"
              "guest@example.org: accepted\n"
              "Repeats: Every 1 month\n"
              "Location: Room 4\n"
              "Planning\n"
              "This calendar is listed on Google.\n");
    // The hour format is shared by the whole program, so it is put back for later tests. A failed
    // EXPECT above does not end the test, so this line is still reached.
    persk::format = 24;

    // With both links, the Google line comes first and a blank line parts the two. With the
    // Outlook link alone, checked further down, its line follows the title directly.
    auto both = google;
    both.microsoft_id = {{"Calendar", "AAMk1"}};
    const std::string text = program::event_information(both);
    EXPECT_TRUE(text.ends_with("Planning\nThis calendar is listed on Google.\n\nThis calendar is listed on Outlook.\n"))
        << text;
    auto outlook = local;
    outlook.microsoft_id = {{"Calendar", "AAMk1"}};
    EXPECT_TRUE(program::event_information(outlook).ends_with("Dentist\nThis calendar is listed on Outlook.\n"));
}

TEST_F(events_info, activating_a_row_opens_the_view_of_the_first_matching_record) {
    auto first = record(2031, 4, 1, 9, 0, "Standup");
    auto twin = first;
    // The twin has the same row text but another alarm type. As the alarm type is part of the
    // information, the text shown reveals which record was opened.
    twin.alarmtype = "Repetitive.";
    store({first, twin});
    show_view("Date View.");
    ASSERT_EQ(rows(win->events), (strings{"09:00; Standup; Never.", "09:00; Standup; Never."}));
    choose_event("09:00; Standup; Never.");
    // Kept for comparison at the end: opening the view must leave this shared value as it was.
    const auto which_before = persk::which;

    activate("09:00; Standup; Never.");
    // ASSERT, since the lines below go through the pointer.
    ASSERT_NE(win->lam, nullptr);
    EXPECT_FALSE(win->eventspanel->IsShown());
    EXPECT_TRUE(win->lam->IsShown());
    EXPECT_EQ(shown_text(), program::event_information(first)) << "the first of the twins, every time";
    EXPECT_EQ(win->t4->GetName(), "Event information.");
    // The cursor is at the start, so reading begins at the date and not at the end of the text.
    EXPECT_EQ(win->t4->GetInsertionPoint(), 0);
    EXPECT_TRUE(win->t4->HasFlag(wxTE_MULTILINE) && win->t4->HasFlag(wxTE_READONLY));
    EXPECT_EQ(persk::which, which_before);

    // Label, field and button stand in this order, which is the keyboard order too.
    strings order;
    // The children are listed in the order they were created, which is also the order Tab follows
    // by default. The field is recognised by its pointer and noted with a marker.
    for (wxWindow* child : win->lam->GetChildren()) {
        if (child->IsKindOf(wxCLASSINFO(wxStaticText)) || child->IsKindOf(wxCLASSINFO(wxButton)))
            order.push_back(child->GetLabel().utf8_string());
        if (child == win->t4) order.push_back("<field>");
    }
    EXPECT_EQ(order, (strings{"Event information.", "<field>", "Close."}));
    EXPECT_TRUE(dialogs->boxes.empty());
}

TEST_F(events_info, in_the_category_view_only_the_focused_category_is_searched) {
    // The rows are alike in both categories. The "Category:" line of the opened view is what shows
    // that the record from Work was taken and not the earlier one from Home.
    store({record(2031, 4, 1, 9, 0, "Standup", "Home"), record(2031, 4, 1, 9, 0, "Standup", "Work")});
    show_view("Category View.");
    choose_group("Work");
    activate("Tuesday, April 1st, 2031, at 09:00; Standup; Never.");
    EXPECT_NE(shown_text().find("Category: Work\n"), std::string::npos) << shown_text();
}

TEST_F(events_info, a_row_that_no_record_shows_any_more_says_so_and_changes_nothing) {
    store({record(2031, 4, 1, 9, 0, "Standup")});
    win->changescreen(persk::fake_event("Events."));
    show_view("Date View.");
    // The hour format changed since the list was filled: the old row names no record.
    persk::format = 12;
    activate("09:00; Standup; Never.");
    EXPECT_EQ(dialogs->said(), strings{"I could not find the selected event. / something went wrong."});
    // The box is read only here, after the check above has shown that one exists. The style tells
    // that it informs, with OK as its only button.
    EXPECT_EQ(dialogs->boxes[0].style, wxOK | wxICON_INFORMATION);
    // No view may be left half open: the pointer stays null and the lists stay visible.
    EXPECT_EQ(win->lam, nullptr);
    EXPECT_TRUE(win->eventspanel->IsShown());
}

TEST_F(events_info, close_returns_to_the_lists_as_they_were_with_the_focus_in_the_events) {
    store({record(2031, 4, 1, 9, 0, "One"), record(2031, 4, 1, 10, 0, "Two"), record(2031, 4, 2, 9, 0, "Three")});
    show_view("Date View.");
    // A control can take the keyboard focus only in a window that is shown, and the focus is
    // checked below.
    win->Show();
    // The second row is chosen on purpose. A list that was refilled, or that fell back to its
    // first row, would not have index 1 selected after closing.
    choose_event("10:00; Two; Never.");
    activate("10:00; Two; Never.");
    ASSERT_NE(win->lam, nullptr);
    // Kept aside because closing sets win->lam to null, while the panel itself lives on for a
    // while.
    wxWindow* opened = win->lam;
    bool destroyed = false;
    // Destroy events of child windows travel up to their parent, so the handler compares the
    // sender and reacts to the view itself only. Skip() lets the toolkit's own handling go on.
    opened->Bind(wxEVT_DESTROY, [&](wxWindowDestroyEvent& event) {
        if (event.GetEventObject() == opened) destroyed = true;
        event.Skip();
    });

    wxCommandEvent press(wxEVT_BUTTON);
    // Both pointers must be null as soon as this returns, even though the panel is destroyed
    // later; other code must not reach the closed view through them.
    win->clam(press);
    EXPECT_EQ(win->lam, nullptr);
    EXPECT_EQ(win->t4, nullptr);
    EXPECT_TRUE(win->eventspanel->IsShown());
    EXPECT_EQ(focused(win->events), "10:00; Two; Never.");
    EXPECT_TRUE(win->events->IsSelected(1));
    EXPECT_EQ(focused(win->categories), "Tuesday, April 1st, 2031");
    gui_test::pump_until([&] { return win->events->HasFocus() || wxWindow::FindFocus() == win->events; });
    EXPECT_TRUE(win->events->HasFocus() || wxWindow::FindFocus() == win->events);
    // The view stays while a screen reader tells where the focus landed, and is destroyed once the
    // focus moves on.
    EXPECT_FALSE(destroyed);
    // The focus is in the events list now, so the two windows offered are others it can move to.
    // That move is what sets off the destruction.
    ASSERT_TRUE(gui_test::move_focus_on(win, {win->categories, win->views}));
    gui_test::pump_until([&] { return destroyed; });
    EXPECT_TRUE(destroyed) << "the view is destroyed once the focus has moved on from where its close put it";
}

TEST_F(events_info, opening_again_closes_the_earlier_view_first) {
    store({record(2031, 4, 1, 9, 0, "One"), record(2031, 4, 1, 10, 0, "Two")});
    show_view("Date View.");
    activate("09:00; One; Never.");
    ASSERT_NE(win->lam, nullptr);
    bool destroyed = false;
    win->lam->Bind(wxEVT_DESTROY, [&](wxWindowDestroyEvent& event) {
        destroyed = true;
        event.Skip();
    });
    // The user went to another screen and back, the view still open behind it.
    win->eventspanel->Show();
    // Opened while the first view still exists. From here win->lam and win->t4 belong to the new
    // view, and the old panel waits to be destroyed.
    activate("10:00; Two; Never.");
    // Freed once the focus moves on from where the new view put it.
    wxWindow* button_of_new_view = nullptr;
    // The new view's button is needed as a second place for the focus, and the first button among
    // the children is taken.
    for (wxWindow* child : win->lam->GetChildren()) {
        if (!button_of_new_view && child->IsKindOf(wxCLASSINFO(wxButton))) button_of_new_view = child;
    }
    ASSERT_TRUE(gui_test::move_focus_on(win, {win->t4, button_of_new_view}));
    EXPECT_TRUE(gui_test::pump_until([&] { return destroyed; }));
    int views_open = 0;
    // Counts the panels, other than the one with the lists, that contain the current field.
    // Exactly one must hold it.
    for (wxWindow* child : win->GetChildren()) {
        if (child != win->eventspanel && child->IsKindOf(wxCLASSINFO(wxPanel)) &&
            child->FindWindow(win->t4->GetId()) == win->t4)
            ++views_open;
    }
    EXPECT_EQ(views_open, 1);
    // The title stands on its own line near the end of the text, so the search with a line break
    // in front finds the title and not some other word.
    EXPECT_NE(shown_text().find("\nTwo"), std::string::npos);
}

TEST_F(events_info, the_field_refuses_typing_while_it_has_the_focus) {
    store({record(2031, 4, 1, 9, 0, "One")});
    show_view("Date View.");
    activate("09:00; One; Never.");
    ASSERT_NE(win->t4, nullptr);
    // The focus events are made by hand and given to the handlers directly, so the test does not
    // depend on the window really getting the focus. Each names the field as its source.
    wxFocusEvent gained(wxEVT_SET_FOCUS, win->t4->GetId());
    gained.SetEventObject(win->t4);
    win->lyricsfocus(gained);
    EXPECT_FALSE(win->t4->IsEditable());
    wxFocusEvent lost(wxEVT_KILL_FOCUS, win->t4->GetId());
    lost.SetEventObject(win->t4);
    win->lyricsend(lost);
    // The lock lasts only while the field has the focus: gaining it makes the field uneditable,
    // losing it undoes that.
    EXPECT_TRUE(win->t4->IsEditable());
}

}  // namespace
