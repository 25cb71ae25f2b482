// Deleting events and categories with the Delete key, and the keys of empty lists.
#include "gui/events_support.hpp"

#include <wx/uiaction.h>

namespace {

using events_test::record;
using strings = std::vector<std::string>;

// The key handlers are called directly with a made-up key event, so most tests need neither a
// visible window nor the keyboard focus. The result of press tells whether the handler let the key
// go on: true when it was passed on, false when it was used up.
struct events_delete : events_test::events_screen {
    bool delete_event() { return press(win, &Mywin::epress, WXK_DELETE); }
    bool delete_category() { return press(win, &Mywin::catpress, WXK_DELETE); }

    // Adds an event to the fake and returns a record linked to it. The day is put behind a fixed
    // "0", so it has to be from 1 to 9: 1 gives "2031-04-01", while 10 would give "2031-04-010".
    persk::event_record google_copy(int day, const std::string& title) {
        auto r = record(2031, 4, day, 10, 0, title);
        const std::string id = google.add_event(events_test::primary,
                                                {{"summary", title},
                                                 {"start", {{"dateTime", "2031-04-0" + std::to_string(day) + "T10:00:00"}}},
                                                 {"organizer", {{"email", events_test::me}}}});
        r.gc = {{events_test::primary, id}};
        return r;
    }
    // The Outlook counterpart, with the same limit on the day. It fills both the link and mc, the
    // list of calendar names; a record may also carry the name without a link, and its copy is
    // then found by title.
    persk::event_record outlook_copy(int day, const std::string& title) {
        auto r = record(2031, 4, day, 10, 0, title);
        const std::string id = outlook_item(outlook, title, "2031-04-0" + std::to_string(day) + "T10:00:00.0000000");
        r.microsoft_id = {{"Calendar", id}};
        r.mc = {"Calendar"};
        return r;
    }
    // The calendars are made before any test body runs, because google_copy and outlook_copy put
    // events into them.
    void SetUp() override {
        events_screen::SetUp();
        google.add_calendar(events_test::primary, "Mine");
        outlook = microsoft.add_calendar("Calendar", microsoft.user_name, microsoft.user_address);
    }
    std::string outlook;
};

TEST_F(events_delete, the_date_view_deletes_the_matching_events_of_the_focused_date_only) {
    const auto meeting = record(2031, 4, 1, 10, 0, "Meeting");
    const auto other_day = record(2031, 4, 2, 10, 0, "Meeting");
    const auto lunch = record(2031, 4, 1, 12, 0, "Lunch");
    // The meeting is stored twice, as two equal records with the same row text. The one on the
    // next day has the same time and title too, and only its date sets it apart.
    store({meeting, meeting, lunch, other_day});
    show_view("Date View.");
    choose_event("10:00; Meeting; Never.");

    EXPECT_TRUE(delete_event()) << "the key goes on to the list";
    EXPECT_EQ(stored(), (std::vector{lunch, other_day})) << "both twins, and no other date's meeting";
    EXPECT_EQ(rows(win->events), strings{"12:00; Lunch; Never."});
    // The focus lands on the row that is left. The second Delete below relies on this, as it
    // chooses no row first.
    EXPECT_EQ(win->events->GetFocusedItem(), 0);
    EXPECT_TRUE(dialogs->boxes.empty()) << "no question, no message";

    // The last event of a date: the date keeps its row until the next regrouping.
    EXPECT_TRUE(delete_event());
    // Tuesday stays in the list although no record has that date any more, while the events list
    // beside it is empty.
    EXPECT_EQ(rows(win->categories), (strings{"Tuesday, April 1st, 2031", "Wednesday, April 2nd, 2031"}));
    EXPECT_EQ(win->events->GetItemCount(), 0);
    EXPECT_EQ(stored(), std::vector{other_day});
}

TEST_F(events_delete, the_category_view_deletes_within_the_focused_category_only) {
    // The two records differ in nothing but their category, so their rows read the same. Row text
    // alone could not tell which to delete; the focused category has to decide.
    const auto home = record(2031, 4, 1, 10, 0, "Meeting", "Home");
    const auto work = record(2031, 4, 1, 10, 0, "Meeting", "Work");
    store({home, work});
    show_view("Category View.");
    choose_group("Work");
    EXPECT_TRUE(delete_event());
    EXPECT_EQ(stored(), std::vector{home});
}

TEST_F(events_delete, other_keys_pass_on_and_change_nothing) {
    const auto meeting = record(2031, 4, 1, 10, 0, "Meeting");
    store({meeting});
    show_view("Date View.");
    // The casts give all the values one type, which the braced list needs for its element type to
    // be deduced. Backspace is among them because it is easily taken for Delete.
    for (int key : {int(WXK_DOWN), int(WXK_TAB), int(WXK_BACK), int('d')}) EXPECT_TRUE(press(win, &Mywin::epress, key)) << key;
    EXPECT_EQ(stored(), std::vector{meeting});
}

TEST_F(events_delete, cloud_copies_go_with_the_event_when_signed_in_and_stay_when_signed_out) {
    // The counts are per service. In the last case Planning's copy stays on Google, as nobody is
    // signed in there, while Review's copy is deleted on Outlook, giving 0 and 1.
    struct deletion_case {
        const char* what;
        bool google_signed_in;
        bool microsoft_signed_in;
        size_t google_deletes;
        size_t outlook_deletes;
    };
    const std::vector<deletion_case> cases = {
        {"signed in to both", true, true, 1, 1},
        {"signed out of both", false, false, 0, 0},
        {"signed in to Microsoft only", false, true, 0, 1},
    };
    for (const auto& one : cases) {
        // Comes first in the pass, before the sign-ins, so that each case starts without the
        // accounts and records of the one before.
        events_test::reset_shared_state();
        google.clear_requests();
        microsoft.clear_requests();
        if (one.google_signed_in) sign_in_google();
        if (one.microsoft_signed_in) sign_in_microsoft();
        // Made anew in each pass, since the passes delete the records, and a signed-out pass
        // leaves its copies on the fakes. The paths checked below use the ids of this pass.
        const auto on_google = google_copy(1, "Planning");
        const auto on_outlook = outlook_copy(1, "Review");
        const auto local = record(2031, 4, 1, 11, 0, "Local");
        store({on_google, on_outlook, local});
        show_view("Date View.");
        // The local event has no link at all. Its deletion must add no request, or the expected
        // count of 1 for each service would be exceeded.
        for (const std::string row : {"10:00; Planning; Never.", "10:00; Review; Never.", "11:00; Local; Never."}) {
            choose_event(row);
            EXPECT_TRUE(delete_event()) << one.what;
        }
        EXPECT_TRUE(stored().empty()) << one.what << ": removed here in any case";
        auto google_deletes = google.requests_to("DELETE", "/calendar/v3/calendars/");
        EXPECT_EQ(google_deletes.size(), one.google_deletes) << one.what;
        // The path is read only if there was a deletion, because some cases expect none and the
        // list is then empty.
        if (!google_deletes.empty()) {
            EXPECT_EQ(google_deletes[0].path,
                      "/calendar/v3/calendars/" + events_test::primary + "/events/" + *on_google.gc[0].event_id);
        }
        auto outlook_deletes = microsoft.requests_to("DELETE", "/v1.0/me/events/");
        EXPECT_EQ(outlook_deletes.size(), one.outlook_deletes) << one.what;
        if (!outlook_deletes.empty()) {
            EXPECT_EQ(outlook_deletes[0].path, "/v1.0/me/events/" + *on_outlook.microsoft_id[0].event_id);
        }
    }
}

// A copy that cannot be deleted is said, and the event stays, linked to the copies still there,
// so that the next pull does not bring it back unasked and deleting it again tries again.
TEST_F(events_delete, a_failing_cloud_deletion_is_said_and_keeps_the_event_linked_for_another_try) {
    sign_in_google();
    sign_in_microsoft();
    auto first = google_copy(1, "Planning");
    const std::string outlook_id = outlook_item(outlook, "Planning", "2031-04-01T10:00:00.0000000");
    first.microsoft_id = {{"Calendar", outlook_id}};
    first.mc = {"Calendar"};
    // The twin shares the row text and both links, so one key press concerns both records. Its
    // alarm type is changed only so that the stored list can show which of the two was altered.
    auto twin = first;
    twin.alarmtype = "Repetitive.";
    store({first, twin});
    show_view("Date View.");
    google.fail_next(fakes::fault::status_500, 1, "/calendar/v3/calendars/");
    // Trace of the first press: the first record's Google deletion fails, its Outlook deletion
    // succeeds, and the work stops before the twin. The key is used up here, unlike after a
    // deletion that worked.
    EXPECT_FALSE(delete_event()) << "the key is not passed on";
    EXPECT_EQ(dialogs->said(), strings{"I could not delete this event from Google Calendar, so it stays here. "
                                       "Deleting it again tries again. / Oops."});
    // What is left of the first record: the Google link stays because that copy still exists, and
    // the Outlook link goes because that copy does not. Keeping the dead link would make the
    // record claim a copy that is gone.
    auto kept = first;
    kept.microsoft_id.clear();  // its Outlook copy went, and with it the calendar's name
    kept.mc.clear();
    // The twin still holds its Outlook link although the shared copy has been deleted, because it
    // was not reached.
    EXPECT_EQ(stored(), (std::vector{kept, twin})) << "the failing one stays, linked; the next is not looked at";
    EXPECT_TRUE(microsoft.event(outlook_id).is_null());
    EXPECT_EQ(rows(win->events), (strings{"10:00; Planning; Never.", "10:00; Planning; Never."}));

    // Again: the Google copy goes now; the twin's copies are gone already, which counts as deleted.
    dialogs->boxes.clear();
    EXPECT_TRUE(delete_event());
    EXPECT_TRUE(stored().empty());
    EXPECT_TRUE(dialogs->boxes.empty());
    // Three in all: the one that failed, the repeated one for the first record, and one for the
    // twin, which finds nothing left to delete and still counts as a success.
    EXPECT_EQ(google.requests_to("DELETE", "/calendar/v3/calendars/").size(), 3u);
    EXPECT_EQ(win->events->GetItemCount(), 0);
}

TEST_F(events_delete, an_outlook_copy_found_by_title_that_cannot_be_deleted_keeps_its_calendar) {
    sign_in_microsoft();
    auto r = record(2031, 4, 1, 10, 0, "Review");
    outlook_item(outlook, "Review", "2031-04-01T10:00:00.0000000");
    // Only the calendar's name is set, with no link, so the copy has to be looked up before it can
    // be deleted.
    r.mc = {"Calendar"};
    store({r});
    show_view("Date View.");
    // It is the lookup that fails here, not the deletion. A failed lookup must not be taken for
    // "no copy there": the event would vanish locally while its copy lived on in Outlook.
    microsoft.fail_next(fakes::fault::status_500, 1, "/v1.0/me/calendars");
    EXPECT_FALSE(delete_event());
    EXPECT_EQ(dialogs->said(), strings{"I could not delete this event from Outlook, so it stays here. "
                                       "Deleting it again tries again. / Oops."});
    // The unchanged record still names the calendar, and that is what lets the second press look
    // there again.
    EXPECT_EQ(stored(), std::vector{r});
    EXPECT_TRUE(delete_event());
    EXPECT_TRUE(stored().empty());
    // One in total, so the first press never got as far as sending a deletion.
    EXPECT_EQ(microsoft.requests_to("DELETE", "/v1.0/me/events/").size(), 1u);
}

TEST_F(events_delete, an_empty_events_list_uses_keys_up_but_lets_tab_move_on) {
    show_view("Date View.");
    ASSERT_EQ(win->events->GetItemCount(), 0);
    // Tab must be passed on in both directions, or a keyboard user would be stuck in a list
    // without rows.
    EXPECT_TRUE(press(win, &Mywin::epress, WXK_TAB));
    EXPECT_TRUE(press(win, &Mywin::epress, WXK_TAB, wxMOD_SHIFT));
    // False means used up. With no row there is nothing for Delete to act on or for Down to move
    // to.
    EXPECT_FALSE(press(win, &Mywin::epress, WXK_DELETE));
    EXPECT_FALSE(press(win, &Mywin::epress, WXK_DOWN));
    // The categories list passes every key on while it is empty.
    EXPECT_TRUE(press(win, &Mywin::catpress, WXK_TAB));
    EXPECT_TRUE(press(win, &Mywin::catpress, WXK_DELETE));
}

TEST_F(events_delete, deleting_a_category_moves_its_events_to_uncategorised) {
    const auto work = record(2031, 4, 1, 10, 0, "Meeting", "Work");
    const auto home = record(2031, 4, 2, 10, 0, "Dinner", "Home");
    store({work, home});
    {
        std::lock_guard lock(persk::state_mutex);
        // "Work" is entered twice to show how much of the list one deletion removes. The list is
        // shared state, so it is written under the lock.
        persk::categories = {"Work", "Home", "Work"};
    }
    show_view("Category View.");
    // The deletion acts on the focused row, and none has been chosen here; the check makes sure
    // that it is "Work".
    ASSERT_EQ(focused(win->categories), "Work");
    EXPECT_TRUE(delete_category());

    auto moved = work;
    // The record itself survives. Only its category changes, and its place in the store stays the
    // same.
    moved.category = "Uncategorised.";
    EXPECT_EQ(stored(), (std::vector{moved, home}));
    EXPECT_EQ(persk::categories, (strings{"Home", "Work"})) << "its first occurrence only";
    // The rows follow the records, not persk::categories. "Work" is still in that list but has no
    // row, as no record carries it now, while "Uncategorised." has a row without being in the
    // list.
    EXPECT_EQ(rows(win->categories), (strings{"Uncategorised.", "Home"}));
    EXPECT_EQ(win->categories->GetName(), "Category View.");
    // The events list already shows the moved event, so the view was refilled around the new
    // category without another key or choice.
    EXPECT_EQ(rows(win->events), strings{"Tuesday, April 1st, 2031, at 10:00; Meeting; Never."});
    EXPECT_TRUE(dialogs->boxes.empty());

    // "Uncategorised." itself: no record changes, and its row stays while records carry it.
    choose_group("Uncategorised.");
    EXPECT_TRUE(delete_category());
    EXPECT_EQ(stored(), (std::vector{moved, home}));
    EXPECT_EQ(rows(win->categories), (strings{"Uncategorised.", "Home"}));
    EXPECT_EQ(persk::categories, (strings{"Home", "Work"}));
}

TEST_F(events_delete, in_the_date_view_the_categories_list_passes_delete_on_and_changes_nothing) {
    const auto work = record(2031, 4, 1, 10, 0, "Meeting", "Work");
    store({work});
    persk::categories = {"Work"};
    show_view("Date View.");
    // In this view the rows of the same list are dates, so Delete must not be read as deleting a
    // category. The key goes on, and the records and category names are compared to show that
    // neither was touched.
    EXPECT_TRUE(delete_category());
    EXPECT_TRUE(press(win, &Mywin::catpress, 'x'));
    EXPECT_EQ(stored(), std::vector{work});
    EXPECT_EQ(persk::categories, strings{"Work"});
}

// Unlike the other tests this one sends real key strokes, which go to whichever window has the
// focus. It therefore checks what direct calls cannot: that the handlers are bound to the lists.
TEST_F(events_delete, the_keys_reach_the_handlers_from_the_keyboard) {
    store({record(2031, 4, 1, 10, 0, "Meeting")});
    win->changescreen(persk::fake_event("Events."));
    win->SetSize(900, 600);
    // Simulated keys go through the system rather than to a given control, so the window has to be
    // in front to get them.
    win->Raise();
    // The switch puts the keyboard in the screen list once the toolkit is idle; that comes first.
    gui_test::pump(200);
    show_view("Date View.");
    win->events->SetFocus();
    ASSERT_TRUE(gui_test::pump_until([&] { return wxWindow::FindFocus() == win->events; }));
    gui_test::pump(100);
    // The focus is checked a second time after a short wait, since an event still in the queue
    // could move it away again. A Delete sent then would land in another control.
    ASSERT_EQ(wxWindow::FindFocus(), win->events);
    wxUIActionSimulator keyboard;
    keyboard.Char(WXK_DELETE);
    // The key arrives through the event loop some time after Char() returns, so the test waits for
    // its effect instead of looking at once.
    ASSERT_TRUE(gui_test::pump_until([&] { return stored().empty(); }));
    EXPECT_EQ(win->events->GetItemCount(), 0);
    // Now empty, the list still lets Tab take the focus on.
    keyboard.Char(WXK_TAB);
    EXPECT_TRUE(gui_test::pump_until([&] { return wxWindow::FindFocus() != win->events; }));
}

}  // namespace
