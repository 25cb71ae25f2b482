// The calendar settings_picker: which calendars of a signed-in account are pulled, against the fakes.
#include "gui/settings_fixture.hpp"

#include <wx/dataview.h>

#include "dalvo/cloud/json_api.hpp"
#include "fakes/fake_google.hpp"
#include "fakes/fake_microsoft.hpp"

namespace settings_test {
namespace {

// Drives the picker that decides which calendars of a Google or Outlook account are pulled, with
// fake servers answering the requests. A test fills the fake, puts a ready client in persk::gao or
// persk::mao, builds the window and then opens the picker by the button or calendar_edit; the
// client has to be there before the opening. Activating rows edits the chosen lists in
// persk::calendars, and clears persk::lms when a calendar is switched on. While the picker is open
// win->temp points to its panel; leaving it by Done or by another screen empties win->temp and
// sets persk::sync_time to 0.
class settings_picker : public settings_window {
protected:
    fakes::fake_google google;
    fakes::fake_microsoft microsoft;

    // Makes the client straight from tokens the fake issued, with an expiry an hour ahead, so no
    // browser or prompt takes part. Without it a press on the Google button would start a sign-in
    // instead of opening the picker.
    void sign_in_to_google() {
        auto credentials = std::make_shared<dalvo::cloud::google_credentials>(
            google.issue_access_token(), google.issue_refresh_token(), google.token_uri(), google.client_id,
            google.client_secret, std::vector<std::string>{}, dalvo::cloud::now_seconds() + 3600);
        persk::gao = std::make_shared<dalvo::cloud::google_calendar_client>(credentials, google.api_base());
    }
    // The Microsoft client takes its tokens from a store, so the store is filled before the client
    // is made. Both base addresses point at the fake.
    void sign_in_to_microsoft() {
        auto store = std::make_shared<dalvo::cloud::textbackend>();
        store->store({{"access_token", microsoft.issue_access_token()},
                      {"refresh_token", microsoft.issue_refresh_token()},
                      {"expires_at", dalvo::cloud::now_seconds() + 3600}});
        dalvo::cloud::microsoft_calendar_client::options where;
        where.login_base = microsoft.login_base();
        where.graph_base = microsoft.graph_base();
        persk::mao = std::make_shared<dalvo::cloud::microsoft_calendar_client>(
            std::make_pair(microsoft.app_id, microsoft.secret), store, where);
    }
    // As Enter does: on the focused row.
    void activate(long row) {
        win->cals->Focus(row);
        win->togglecal(persk::fake_event(win->cals->GetItemText(row).utf8_string()));
    }
    const std::vector<std::string>& google_choice() const { return persk::calendars.google.second; }
    const std::vector<std::string>& outlook_choice() const { return persk::calendars.outlook.second; }
};

TEST_F(settings_picker, lists_every_google_calendar_of_every_page_by_id) {
    // Five calendars in pages of two come as 2, 2 and 1, which is why exactly three list requests
    // are expected at the end.
    google.set_page_size(2);
    for (int n = 1; n <= 5; ++n) google.add_calendar("cal" + std::to_string(n) + "@example.com", "Title " + std::to_string(n));
    // Chosen before the picker opens, so this row alone starts as selected.
    persk::calendars.google.second = {"cal4@example.com"};
    sign_in_to_google();
    build();
    press(win->googlebutton);

    ASSERT_TRUE(win->temp);
    EXPECT_TRUE(dialogs->order.empty());
    EXPECT_FALSE(win->settingspanel->IsShown());
    EXPECT_TRUE(win->temp->IsShown());
    EXPECT_EQ(persk::which, "Settings.") << "the settings_picker stands in for the Settings screen";
    EXPECT_EQ(win->cals->GetColumnHeading(0), "Calendars:");
    EXPECT_EQ(win->cals->GetName(), "Calendars.");
    EXPECT_EQ(rows(win->cals), (std::vector<std::string>{
                                   "cal1@example.com (unselected)", "cal2@example.com (unselected)",
                                   "cal3@example.com (unselected)", "cal4@example.com (selected)",
                                   "cal5@example.com (unselected)"}));
    EXPECT_EQ(win->cals->GetFocusedItem(), 0);
    EXPECT_TRUE(win->cals->IsSelected(0));
    EXPECT_EQ(google.requests_to("GET", "/calendar/v3/users/me/calendarList").size(), 3u);
}

TEST_F(settings_picker, switching_google_calendars_on_and_off) {
    for (const char* id : {"a@example.com", "b@example.com", "c@example.com"}) google.add_calendar(id, "Summary");
    sign_in_to_google();
    build();
    win->calendar_edit("google");
    ASSERT_TRUE(win->temp);
    std::vector<std::string>* const chosen_list = &persk::calendars.google.second;

    // The fixture starts persk::lms at a date, so finding it empty after this call shows that it
    // was cleared.
    activate(1);
    EXPECT_EQ(google_choice(), std::vector<std::string>{"b@example.com"});
    EXPECT_FALSE(persk::lms) << "switching on asks the next pull for every event";
    EXPECT_EQ(win->cals->GetItemText(1), "b@example.com (selected)");
    EXPECT_EQ(win->cals->GetFocusedItem(), 1) << "focus stays on the activated row";
    EXPECT_TRUE(win->cals->IsSelected(1));

    // The chosen list keeps the order of activation, not of the rows: rows 1, 2, 0 give b, c, a.
    activate(2);
    activate(0);
    EXPECT_EQ(google_choice(), (std::vector<std::string>{"b@example.com", "c@example.com", "a@example.com"}));

    // The activations above emptied the mark, so it is set again; otherwise the check that
    // switching off leaves it alone would prove nothing.
    persk::lms = "2024-05-01T00:00:00Z";
    activate(1);  // off
    EXPECT_EQ(google_choice(), (std::vector<std::string>{"c@example.com", "a@example.com"}));
    EXPECT_EQ(persk::lms, "2024-05-01T00:00:00Z") << "switching off leaves the time mark";
    EXPECT_EQ(win->cals->GetItemText(1), "b@example.com (unselected)");
    activate(1);  // on again: at the end
    EXPECT_EQ(google_choice(), (std::vector<std::string>{"c@example.com", "a@example.com", "b@example.com"}));
    EXPECT_EQ(&persk::calendars.google.second, chosen_list) << "changed in place";
    EXPECT_TRUE(outlook_choice().empty());
    // The rows stay in the order the account listed them, although the chosen list now reads c, a,
    // b.
    EXPECT_EQ(rows(win->cals), (std::vector<std::string>{"a@example.com (selected)", "b@example.com (selected)",
                                                         "c@example.com (selected)"}));
    EXPECT_EQ(google.requests_to("GET", "/calendar/v3/users/me/calendarList").size(), 1u)
        << "the list is fetched once per opening";
}

TEST_F(settings_picker, activating_a_row_switches_its_calendar) {
    for (const char* id : {"a@example.com", "b@example.com"}) google.add_calendar(id, "Summary");
    sign_in_to_google();
    build();
    win->calendar_edit("google");
    ASSERT_TRUE(win->temp);
    // What the tree view reports for Enter or a double click on the second row. (Simulated keys
    // could reach another test's window on the shared display.)
    win->cals->Focus(1);
    wxDataViewEvent activated(wxEVT_DATAVIEW_ITEM_ACTIVATED, win->cals, win->cals->RowToItem(1));
    // ProcessEvent runs the handler before it returns, so the results can be checked at once
    // without pumping.
    win->cals->GetEventHandler()->ProcessEvent(activated);
    EXPECT_EQ(google_choice(), std::vector<std::string>{"b@example.com"});
    EXPECT_EQ(win->cals->GetItemText(1), "b@example.com (selected)");
    EXPECT_EQ(win->cals->GetFocusedItem(), 1);
}

TEST_F(settings_picker, an_account_without_calendars_and_done_returning_to_settings) {
    sign_in_to_google();
    build();
    // A chosen calendar that the account does not list: the picker has no row for it and must not
    // drop it from the choice.
    persk::calendars.google.second = {"gone@example.com"};
    // The focus check at the end needs this window to be the active one.
    win->Raise();
    win->calendar_edit("google");
    ASSERT_TRUE(win->temp);
    EXPECT_EQ(win->cals->GetItemCount(), 0);
    EXPECT_EQ(win->cals->GetColumnHeading(0), "Calendars:");

    wxButton* done = nullptr;
    // Keeps the last button found among the panel's children; the label check below makes sure it
    // is the right one.
    for (wxWindow* child : win->temp->GetChildren()) {
        if (auto* button = dynamic_cast<wxButton*>(child)) done = button;
    }
    ASSERT_TRUE(done);
    EXPECT_EQ(done->GetLabel(), "Done.");
    press(done);

    // The fixture put sync_time an hour ahead, so 0 can be told from an untouched value.
    EXPECT_EQ(persk::sync_time.load(), 0.0) << "a pull at the next tick, even with nothing toggled";
    EXPECT_FALSE(win->temp);
    EXPECT_TRUE(win->settingspanel->IsShown());
    EXPECT_EQ(persk::which, "Settings.");
    EXPECT_EQ(google_choice(), std::vector<std::string>{"gone@example.com"}) << "a calendar with no row stays chosen";
    // Focus changes arrive through the event loop, so the test pumps until the button has it
    // instead of checking once.
    EXPECT_TRUE(gui_test::pump_until([&] { return wxWindow::FindFocus() == win->googlebutton; }));
}

TEST_F(settings_picker, done_gives_the_focus_back_to_the_account_s_button) {
    microsoft.add_calendar("Calendar", microsoft.user_name, microsoft.user_address);
    sign_in_to_microsoft();
    build();
    win->Raise();
    win->calendar_edit("microsoft");
    ASSERT_TRUE(win->temp);
    wxCommandEvent pressed;
    win->donecal(pressed);
    EXPECT_EQ(persk::sync_time.load(), 0.0);
    EXPECT_TRUE(gui_test::pump_until([&] { return wxWindow::FindFocus() == win->microsoftbutton; }));

    // The next tick starts the pull.
    std::atomic<int> pulls{0};
    // Replaces the pull with a counter, which is atomic because the work may run on another
    // thread.
    win->sync_work = [&] { ++pulls; };
    win->tick_pass();
    // Waits for the started work to end; reading the counter earlier could still find 0.
    program::workers::join_all();
    EXPECT_EQ(pulls, 1);
}

TEST_F(settings_picker, another_screen_shown_closes_the_picker_and_keeps_the_choice) {
    google.add_calendar("a@example.com", "Summary");
    sign_in_to_google();
    build();
    win->calendar_edit("google");
    ASSERT_TRUE(win->temp);
    // The screen change empties win->temp, so the panel is remembered here. It is looked at before
    // the pump below, which gives pending deletions a chance to run.
    wxPanel* picker = win->temp;
    activate(0);

    win->changescreen(persk::fake_event("Main Screen."));
    EXPECT_FALSE(win->temp);
    EXPECT_FALSE(picker->IsShown()) << "the picker does not linger over the screen shown";
    EXPECT_TRUE(win->mainpanel->IsShown());
    EXPECT_FALSE(win->settingspanel->IsShown());
    EXPECT_EQ(persk::sync_time.load(), 0.0) << "the calendar switched on is pulled at the next tick";
    EXPECT_EQ(google_choice(), std::vector<std::string>{"a@example.com"});
    gui_test::pump(20);

    // Back on the Settings screen the button opens a new picker that shows the choice.
    win->changescreen(persk::fake_event("Settings."));
    EXPECT_TRUE(win->settingspanel->IsShown());
    // The account is still signed in, so the press goes straight to the picker, and the mark on
    // the row comes from persk::calendars, as the old panel is gone.
    press(win->googlebutton);
    ASSERT_TRUE(win->temp);
    EXPECT_EQ(rows(win->cals), std::vector<std::string>{"a@example.com (selected)"});
}

TEST_F(settings_picker, outlook_calendars_by_name) {
    microsoft.set_page_size(2);
    // The names are picked for their edge cases: one ends in the text of the mark itself, and two
    // are equal.
    for (const char* name : {"Calendar", "Work (selected)", "Birthdays", "Birthdays", "Holidays"}) {
        microsoft.add_calendar(name, microsoft.user_name, microsoft.user_address);
    }
    sign_in_to_microsoft();
    build();
    press(win->microsoftbutton);
    ASSERT_TRUE(win->temp);
    EXPECT_EQ(rows(win->cals), (std::vector<std::string>{"Calendar (unselected)", "Work (selected) (unselected)",
                                                         "Birthdays (unselected)", "Birthdays (unselected)",
                                                         "Holidays (unselected)"}));

    // A name that itself ends in " (selected)" keeps it.
    activate(1);
    // Only the last mark is taken off the row text: "Work (selected) (unselected)" gives "Work
    // (selected)". Removing every mark would store "Work", which matches no calendar.
    EXPECT_EQ(outlook_choice(), std::vector<std::string>{"Work (selected)"});
    EXPECT_EQ(win->cals->GetItemText(1), "Work (selected) (selected)");
    EXPECT_FALSE(persk::lms);
    activate(1);
    EXPECT_TRUE(outlook_choice().empty());

    // Two calendars of one name share one entry.
    activate(3);
    EXPECT_EQ(outlook_choice(), std::vector<std::string>{"Birthdays"});
    EXPECT_EQ(win->cals->GetItemText(2), "Birthdays (selected)");
    EXPECT_EQ(win->cals->GetItemText(3), "Birthdays (selected)");
    activate(2);
    EXPECT_TRUE(outlook_choice().empty());
    EXPECT_TRUE(google_choice().empty());
}

TEST_F(settings_picker, a_list_that_cannot_be_fetched_keeps_the_settings_screen) {
    google.add_calendar("a@example.com", "Summary");
    sign_in_to_google();
    build();
    // The body sent for the raw_answer fault: valid JSON, but with no list of calendars in it.
    google.set_raw_answer("{}");
    const std::vector<std::pair<const char*, fakes::fault>> faults{{"status 500", fakes::fault::status_500},
                                                                   {"not JSON", fakes::fault::malformed_json},
                                                                   {"an answer without items", fakes::fault::raw_answer}};
    for (const auto& [what, fault] : faults) {
        SCOPED_TRACE(what);
        // Cleared in each round, so the count of one below belongs to this press alone.
        dialogs->messages.clear();
        // Fails one list request and no more, so a round cannot leave a fault behind for the next
        // one.
        google.fail_next(fault, 1, "/calendar/v3/users/me/calendarList");
        press(win->googlebutton);
        ASSERT_EQ(dialogs->messages.size(), 1u);
        EXPECT_EQ(dialogs->messages[0].text,
                  "Unable to retrieve calendar info. Please check your connection and try again.");
        EXPECT_EQ(dialogs->messages[0].caption, "Error.");
        EXPECT_EQ(dialogs->messages[0].style, wxOK | wxICON_INFORMATION);
        EXPECT_FALSE(win->temp);
        EXPECT_TRUE(win->settingspanel->IsShown());
        EXPECT_TRUE(persk::gao) << "the sign-in stays";
    }
}

TEST_F(settings_picker, an_unknown_account_type_is_refused) {
    build();
    // No account is signed in here, and the message names the type, so the type is refused before
    // any client is needed.
    win->calendar_edit("yahoo");
    ASSERT_EQ(dialogs->messages.size(), 1u);
    EXPECT_EQ(dialogs->messages[0].text, "Unknown calendar type: yahoo");
    EXPECT_EQ(dialogs->messages[0].caption, "Error.");
    EXPECT_FALSE(win->temp);
    EXPECT_TRUE(win->settingspanel->IsShown());
}

}  // namespace
}  // namespace settings_test
