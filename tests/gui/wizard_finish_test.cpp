// The wizard's finish: the record it stores, the category prompt, the refusal of an empty
// description, and what becomes of the event's cloud copies.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include <unistd.h>

#include <wx/uiaction.h>

#include "dalvo/cloud/google_calendar_client.hpp"
#include "dalvo/cloud/microsoft_calendar_client.hpp"
#include "dalvo/data_folder.hpp"
#include "dalvo/dates.hpp"
#include "fakes/fake_google.hpp"
#include "fakes/fake_microsoft.hpp"
#include "fakes/signed_in.hpp"
#include "gui/wizard_fixture.hpp"
#include "quennet/tarvin.hpp"
#include "unit/loopback.hpp"

namespace wizard_test {
namespace {

namespace cloud = dalvo::cloud;
using namespace std::chrono_literals;

// The tests compare these texts with the whole message, so a changed word, space or comma in the
// wizard's wording fails them.
const std::string added = "Your event has been added!";
const std::string refused =
    "If you don't write what the event is, you won't know what I'm talking about when I remind you of it!";
const std::string report_offer =
    "Something went wrong while adding the event. I can email this issue to the developer for you if you'd like, "
    "but please be aware, for data protection reasons, we may see the path on which you ran the program. Are you "
    "sure you want to email the error to the developer?";
const char* const new_category = "Please enter your new category now.";

// Returns a copy taken under the lock, so a test can inspect the records after the lock is
// released. A reference to an element of the returned temporary would dangle, so callers keep the
// vector or copy the record.
std::vector<persk::event_record> stored() {
    std::lock_guard lock(persk::events_mutex);
    return persk::events;
}

// Each case of a table looks at its own record only: the close regroups the Events screen,
// which orders the store by start.
void forget_events() {
    std::lock_guard lock(persk::events_mutex);
    persk::events.clear();
}

// Adds the last step to the fixture: fill() brings the wizard to its second stage with every
// needed field set, finish() completes it, and the two predicates tell whether the details stayed
// open or the Events screen returned.
class wizard_finish : public wizard_fixture {
protected:
    // Through both stages with this date and time, description and category.
    void fill(const std::string& text, const std::string& category = "Uncategorised.",
              const std::string& hour = "18", const std::string& minute = "30") {
        // The order matters: nes() opens the first stage, to_details() picks the date rows and
        // moves on, and only then are the category list and the description field of the second
        // stage there to fill.
        nes();
        to_details("2027", "December", "24", hour, minute);
        // Despite its name, yrs2 is the category list here. The assertion inside choose() leaves
        // only choose(), so a missing row marks the test as failed while fill() carries on.
        choose(window->yrs2, category);
        window->t1->SetValue(wxString::FromUTF8(text));
    }
    // Finishing is the same command as moving from the first stage to the second; the wizard's
    // current stage decides which of the two happens.
    void finish() { next(); }
    // The stage number alone proves nothing, because it stays 1 after a finish. The panel count is
    // tested before yrs2 is read, so the list is touched only while exactly one wizard panel is
    // open.
    bool on_details_stage() const {
        return persk::event_stage == 1 && wizard_panels().size() == 1 && window->yrs2->GetParent() == window->p2;
    }
    // A finished panel may still be a child of the window, hidden and waiting to be destroyed.
    // wizard_panels() skips such panels, so this can be true before the panel is really gone.
    bool back_on_events() const {
        return wizard_panels().empty() && persk::which == "Events." && window->eventspanel->IsShown();
    }
};

TEST_F(wizard_finish, stores_one_record_recounts_the_days_and_returns_to_the_events) {
    persk::categories = {"Work"};
    // tlist holds the repeat steps and slist their texts at the same positions. Looking up the
    // position of {0, 0, 1, 0, 0} gives the row text to choose without writing that text into the
    // test.
    const auto daily = std::find(persk::tlist.begin(), persk::tlist.end(), persk::repeat_steps{0, 0, 1, 0, 0});
    ASSERT_NE(daily, persk::tlist.end());
    const std::string daily_text = persk::slist[static_cast<size_t>(daily - persk::tlist.begin())];
    fill("  Dinner with Sam ", "Work");
    choose(window->reps, daily_text);
    choose(window->ala, "Repetitive.");
    window->rm1->SetValue(true);
    window->rm3->SetValue(true);
    // Drops what the setup and the filling put in the journal, so the comparison below sees only
    // what the finish itself did.
    log.clear();
    finish();

    // The vector is kept in a local because r below refers into it.
    const std::vector<persk::event_record> records = stored();
    ASSERT_EQ(records.size(), 1u);
    const persk::event_record& r = records[0];
    EXPECT_EQ(std::tie(r.year, r.month, r.day, r.hour, r.minute), std::make_tuple(2027, 12, 24, 18, 30));
    EXPECT_EQ(r.category, "Work");
    EXPECT_EQ(r.alarmtype, "Repetitive.");
    // The flags follow the order of the boxes: rm1 and rm3 were ticked and rm2 was not, which
    // gives true, false, true.
    EXPECT_EQ(r.reminders, (std::vector<bool>{true, false, true}));
    EXPECT_EQ(r.confirmed, "attending");
    EXPECT_TRUE(r.attenders.empty());
    EXPECT_EQ(r.location, "");
    EXPECT_EQ(r.datestr, dalvo::date_text(2027, 12, 24));
    EXPECT_EQ(r.org, "You.");
    EXPECT_EQ(r.repeat, *daily);
    EXPECT_EQ(r.text, "  Dinner with Sam ");  // as typed
    EXPECT_TRUE(r.google_id.empty() && r.microsoft_id.empty() && r.gc.empty() && r.mc.empty());

    // Checks order as well as content: the days are recounted before the user is told, and the
    // view changes after the message. The fixture writes a message as its caption, then its text.
    EXPECT_EQ(log, (journal{"update_days", "message Fantastic! " + added, "change_view " + window->focused_view()}));
    EXPECT_EQ(dialogs->messages.at(0).style, wxOK | wxICON_INFORMATION);
    EXPECT_TRUE(back_on_events());
    EXPECT_EQ(window->info4->GetFocusedItem(), 3);
    EXPECT_NE(shortcut(wxACCEL_ALT, '1'), wxID_NONE);  // the screen's shortcuts are back
    EXPECT_EQ(persk::event_stage, 1);                  // until the next entry
    // The slots keep the finished event's answers, category in 5 and description in 7. std::get
    // throws if a slot holds another type, which would also fail the test.
    EXPECT_EQ(std::get<std::string>(persk::event_temp[5]), "Work");
    EXPECT_EQ(std::get<std::string>(persk::event_temp[7]), "  Dinner with Sam ");
    EXPECT_EQ(persk::categories, std::vector<std::string>{"Work"});

    // Opening the wizard again is what clears the leftovers: the stage returns to 0 and all eleven
    // slots to 0, so one event's answers don't reach the next.
    nes();
    EXPECT_EQ(persk::event_stage, 0);
    EXPECT_EQ(persk::event_temp, std::vector<persk::wizard_slot>(11, persk::wizard_slot{0}));
}

TEST_F(wizard_finish, the_calendar_days_count_the_new_event) {
    // The fixture's clock stands in March 2027, so the calendar is moved to December first. Rows
    // count from zero, which puts the 24th at row 23.
    window->changeyear(persk::fake_event("2027"));
    choose(window->months, "December");
    ASSERT_EQ(window->days->GetItemText(23), "Friday 24th; 0 events and 0 notes");
    fill("Dinner");
    finish();
    // The row changes without the test touching the calendar again, so the finish must have
    // recounted the days. The singular "1 event" is part of the check.
    EXPECT_EQ(window->days->GetItemText(23), "Friday 24th; 1 event and 0 notes");
}

TEST_F(wizard_finish, the_hour_rows_of_both_formats_reach_the_record) {
    // The list's own 12-hour texts ("00 P.M." is noon) stay in the wizard: the record holds the
    // hour of the day, and the Events screen shows it in the store's clock text.
    struct hour_case {
        int format;
        long row;
        int hour;
        const char* events_row;
    };
    // In both formats the row number equals the hour of the day. Row 12 of the 12-hour list is
    // noon, stored as 12 and shown as "12:30 P.M."; row 0 is midnight, stored as 0 and shown as
    // "12:30 A.M.".
    const hour_case cases[] = {{12, 12, 12, "12:30 P.M.; Call; Never."}, {12, 23, 23, "11:30 P.M.; Call; Never."},
                               {12, 0, 0, "12:30 A.M.; Call; Never."},   {12, 11, 11, "11:30 A.M.; Call; Never."},
                               {24, 0, 0, "00:30; Call; Never."},        {24, 13, 13, "13:30; Call; Never."}};
    for (const hour_case& c : cases) {
        SCOPED_TRACE(std::to_string(c.format) + " row " + std::to_string(c.row));
        // The format is set before the wizard opens because the hour rows read below must already
        // be in it.
        persk::format = c.format;
        forget_events();
        nes();
        // The text is taken from the list itself, so the case is chosen by row while to_details()
        // still finds it by its text.
        const std::string hour_text = window->hrs->GetItemText(c.row).utf8_string();
        to_details("2027", "December", "24", hour_text, "30");
        window->t1->SetValue("Call");
        finish();
        const std::vector<persk::event_record> records = stored();
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].hour, c.hour);
        EXPECT_EQ(records[0].minute, 30);
        // The Events screen must land on the new event's date and show that single event, which
        // also proves that the records of earlier cases are gone.
        EXPECT_EQ(focused_text(window->categories), dalvo::date_text(2027, 12, 24));
        EXPECT_EQ(rows_of(window->events), std::vector<std::string>{c.events_row});
    }
}

TEST_F(wizard_finish, a_new_category_is_asked_for_until_one_is_typed) {
    persk::categories = {"Home"};
    fill("Standup", "New...");
    // Three blanks and an empty text both count as no answer, so the prompt comes three times and
    // the third answer is used. A fourth prompt would find the queue empty and fail in the
    // scripted dialogs.
    dialogs->prompt_answers = {std::string("   "), std::string(""), std::string("Work")};
    finish();
    EXPECT_EQ(dialogs->prompts, (std::vector<std::string>(3, new_category)));
    ASSERT_EQ(stored().size(), 1u);
    EXPECT_EQ(stored()[0].category, "Work");
    EXPECT_EQ(persk::categories, (std::vector<std::string>{"Home", "Work"}));
}

// The prompt's field takes Enter as a line end: a typed category is what lies between the blanks
// and line ends around it, and one that is blank is asked for again.
TEST_F(wizard_finish, a_typed_category_loses_its_line_ends_and_blanks) {
    // The number of answers is also the number of prompts expected: the third case gives three
    // blank answers and then "Gym", so four prompts. Blanks inside a name stay, as in "Two words".
    const struct {
        std::vector<std::optional<std::string>> answers;
        const char* category;
    } cases[] = {
        {{"Work\n"}, "Work"},
        {{"  Work \r\n\n"}, "Work"},
        {{"\t", "\n\n", " \r\n", "Gym"}, "Gym"},
        {{"Two words\n"}, "Two words"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.category);
        forget_events();
        persk::categories = {"Work"};
        fill("Standup", "New...");
        // The prompts pile up over the whole test, so they are cleared to let each case count its
        // own.
        dialogs->prompts.clear();
        dialogs->prompt_answers = {c.answers.begin(), c.answers.end()};
        finish();
        EXPECT_EQ(dialogs->prompts.size(), c.answers.size());
        ASSERT_EQ(stored().size(), 1u);
        EXPECT_EQ(stored()[0].category, c.category);
        // "Work" typed with Enter is the Work already there, not a second one.
        EXPECT_EQ(std::count(persk::categories.begin(), persk::categories.end(), "Work"), 1);
        // For a new name this proves that it was added, and added once; for "Work" it repeats the
        // check above.
        EXPECT_EQ(std::count(persk::categories.begin(), persk::categories.end(), c.category), 1);
    }
}

TEST_F(wizard_finish, a_cancelled_category_prompt_returns_to_the_details_with_nothing_stored) {
    persk::categories = {"Home"};
    fill("Standup", "New...");
    // A blank answer asks again, but a cancel stops the asking, hence two prompts. The cancel must
    // not be taken for an empty text, which would lead to a third.
    dialogs->prompt_answers = {std::string("  "), std::nullopt};
    finish();
    EXPECT_EQ(dialogs->prompts.size(), 2u);
    EXPECT_TRUE(on_details_stage());
    EXPECT_EQ(focused_text(window->yrs2), "New...");
    EXPECT_TRUE(stored().empty());
    EXPECT_EQ(persk::categories, std::vector<std::string>{"Home"});
    // Cancelling is silent: neither the success message nor the refusal appears.
    EXPECT_TRUE(dialogs->messages.empty());

    // The same open panel is finished again without refilling, which shows that the cancel left
    // the description and the "New..." choice usable. The count reaches 3 because the first two
    // prompts are still in the list.
    dialogs->prompt_answers = {std::string("Gym")};
    finish();
    EXPECT_EQ(dialogs->prompts.size(), 3u);
    ASSERT_EQ(stored().size(), 1u);
    EXPECT_EQ(stored()[0].category, "Gym");
}

TEST_F(wizard_finish, a_chosen_category_is_added_to_the_shared_list_once) {
    struct category_case {
        std::vector<std::string> shared;
        std::string chosen;
        std::vector<std::string> after;
    };
    // "Uncategorised." can be chosen even when the shared list lacks it, and finishing then adds
    // it. A name that is already in the list leaves the list as it was.
    const category_case cases[] = {
        {{}, "Uncategorised.", {"Uncategorised."}},
        {{"Home", "Uncategorised."}, "Uncategorised.", {"Home", "Uncategorised."}},
        {{"Home"}, "Home", {"Home"}},
    };
    for (const category_case& c : cases) {
        forget_events();
        persk::categories = c.shared;
        fill("Walk", c.chosen);
        finish();
        EXPECT_EQ(persk::categories, c.after);
        ASSERT_EQ(stored().size(), 1u);
        EXPECT_EQ(stored()[0].category, c.chosen);
    }
}

TEST_F(wizard_finish, an_empty_description_is_refused_and_the_details_stay) {
    // A description made only of blanks is refused like an empty one, although the blanks around
    // real text are stored as typed.
    for (const char* blank : {"", "   "}) {
        persk::categories.clear();
        fill(blank, "New...");
        choose(window->ala, "Single.");
        window->rm2->SetValue(true);
        // The category is asked for before the description is checked. "Errands" therefore enters
        // the shared list even though the event is refused.
        dialogs->prompt_answers = {std::string("Errands")};
        dialogs->messages.clear();
        finish();
        ASSERT_EQ(dialogs->messages.size(), 1u);
        EXPECT_EQ(dialogs->messages[0].text, refused);
        EXPECT_EQ(dialogs->messages[0].caption, "Oops!");
        EXPECT_EQ(dialogs->messages[0].style, wxOK | wxICON_INFORMATION);
        EXPECT_TRUE(stored().empty());
        // The chosen alarm and the ticked reminder are checked along with the stage, since the
        // user must be able to add the missing text without entering the rest again.
        EXPECT_TRUE(on_details_stage());
        EXPECT_EQ(focused_text(window->ala), "Single.");
        EXPECT_TRUE(window->rm2->GetValue());
        EXPECT_EQ(persk::categories, std::vector<std::string>{"Errands"});  // stays
        // Leaves the refused wizard before the next pass, whose fill() opens a new one.
        previous();
        close();
    }
}

TEST_F(wizard_finish, enter_in_the_description_and_alt_f_finish) {
    fill("Haircut");
    // The event is handed straight to the field's handler and is processed before ProcessEvent
    // returns, so the store can be checked at once without pumping.
    wxCommandEvent enter(wxEVT_TEXT_ENTER, window->t1->GetId());
    enter.SetEventObject(window->t1);
    window->t1->GetEventHandler()->ProcessEvent(enter);
    EXPECT_EQ(stored().size(), 1u);
    EXPECT_TRUE(back_on_events());

    fill("Haircut again");
    // The command is looked up after fill(), while the wizard's own shortcuts are installed.
    // Without an Alt+F entry the lookup gives wxID_NONE, nothing finishes and the count stays at
    // 1.
    wxCommandEvent alt_f(wxEVT_MENU, shortcut(wxACCEL_ALT, 'F'));
    window->GetEventHandler()->ProcessEvent(alt_f);
    EXPECT_EQ(stored().size(), 2u);
    EXPECT_TRUE(back_on_events());
}

// Simulated keys go to whatever window has the focus, so each step waits for the expected control
// before the next key is sent. The date rows stay as the wizard preset them, since only the path
// through the stages is tested.
TEST_F(wizard_finish, real_keys_lead_through_both_stages_to_the_finish) {
    window->Raise();
    gui_test::pump_until([&] { return wxWindow::FindFocus() == window->info1; });
    wxUIActionSimulator keys;
    keys.Char('n', wxMOD_ALT);
    ASSERT_TRUE(gui_test::pump_until([&] { return wizard_panels().size() == 1 && window->yrs->GetParent() == window->p2; }));
    EXPECT_EQ(persk::event_stage, 0);
    gui_test::pump_until([&] { return wxWindow::FindFocus() == window->yrs; });
    keys.Char('n', wxMOD_ALT);
    ASSERT_TRUE(gui_test::pump_until([&] { return on_details_stage(); }));
    gui_test::pump_until([&] { return wxWindow::FindFocus() == window->yrs2; });
    window->t1->SetValue("Gym");
    keys.Char('f', wxMOD_ALT);
    ASSERT_TRUE(gui_test::pump_until([&] { return stored().size() == 1; }));
    EXPECT_EQ(stored()[0].text, "Gym");
    EXPECT_TRUE(back_on_events());
}

// Enter in the description finishes inside the field's own key handler: the panel holding the
// field must outlive that handler, and the keyboard must work afterwards.
TEST_F(wizard_finish, real_enter_in_the_description_finishes_and_the_keyboard_goes_on) {
    window->Raise();
    gui_test::pump_until([&] { return wxWindow::FindFocus() == window->info1; });
    nes();
    to_details("2027", "December", "24", "18", "30");
    // The description must hold the real focus before any text is typed, or the letters and the
    // Enter would go to another control.
    window->t1->SetFocus();
    ASSERT_TRUE(gui_test::pump_until([&] { return wxWindow::FindFocus() == window->t1; }));
    wxUIActionSimulator keys;
    keys.Text("Haircut");
    ASSERT_TRUE(gui_test::pump_until([&] { return window->t1 && window->t1->GetValue() == "Haircut"; }));
    keys.Char(WXK_RETURN);
    ASSERT_TRUE(gui_test::pump_until([&] { return stored().size() == 1; }));
    EXPECT_EQ(stored()[0].text, "Haircut");
    // The wizard's panel waits, hidden, until the focus moves on from where it landed.
    const auto staying = [&] {
        size_t count = 0;
        for (wxWindow* child : window->GetChildren()) count += !window->retired(child);
        return count;
    };
    EXPECT_TRUE(gui_test::pump_until([&] { return back_on_events() && staying() == 5; }))
        << window->GetChildren().size() << " children";
    // The window must drop its pointers to the finished panel and field, because the panel is
    // destroyed later and they would then point at freed memory.
    EXPECT_EQ(window->p2, nullptr);
    EXPECT_EQ(window->t1, nullptr);

    // The keyboard reaches the screens again: Alt+1, then Alt+N and Close.
    gui_test::pump_until([&] { return wxWindow::FindFocus() == window->info4; });
    keys.Char('1', wxMOD_ALT);
    ASSERT_TRUE(gui_test::pump_until([] { return persk::which == "Main Screen."; }));
    EXPECT_TRUE(window->mainpanel->IsShown());
    gui_test::pump_until([&] { return wxWindow::FindFocus() == window->info1; });
    // This count includes retired children, unlike staying(). It falls to five only when the
    // hidden panel has really been destroyed, which waits for the focus to leave info4.
    EXPECT_TRUE(gui_test::pump_until([&] { return window->GetChildren().size() == 5; }))
        << window->GetChildren().size() << " children once the focus moved on";
    // Opening the wizard once more shows that the destroyed panel took neither the shortcuts nor
    // the window's ability to build a new one.
    keys.Char('n', wxMOD_ALT);
    EXPECT_TRUE(gui_test::pump_until([&] { return wizard_panels().size() == 1 && window->yrs; }));
    EXPECT_FALSE(window->mainpanel->IsShown());
}

TEST_F(wizard_finish, marked_calendars_split_by_service_and_stay_local_without_a_sign_in) {
    struct split_case {
        std::vector<std::string> google, outlook;
        std::vector<long> marked;
        std::vector<persk::cloud_link> gc;
        std::vector<std::string> mc;
    };
    const split_case cases[] = {
        {{"me@example.com"}, {"Work"}, {}, {}, {}},
        {{"me@example.com"}, {"Work"}, {1, 0}, {{"me@example.com", std::nullopt}}, {"Work"}},
        {{"shared"}, {"shared"}, {1}, {{"shared", std::nullopt}}, {}},  // in both: Google only
    };
    for (const split_case& c : cases) {
        // The calendar lists are set before fill(), since the wizard must open with them for alac
        // to have these rows.
        persk::calendars.google.second = c.google;
        persk::calendars.outlook.second = c.outlook;
        fill("Review");
        for (long row : c.marked) {
            platform::list_event event(platform::LIST_ROW_ACTIVATED, window->alac->GetId());
            event.SetIndex(row);
            event.SetText(window->alac->GetItemText(row));
            window->mirror(event);
        }
        forget_events();
        finish();
        ASSERT_EQ(stored().size(), 1u);
        // Copied, because the vector that stored() returns is gone at the end of this statement.
        const persk::event_record r = stored()[0];
        EXPECT_EQ(r.gc, c.gc);
        EXPECT_EQ(r.mc, c.mc);
        // The setup clears both sign-ins, so the marks are recorded but no copy is made: the
        // Google links have no event id and no Microsoft id is stored.
        EXPECT_TRUE(r.microsoft_id.empty());
    }
}

// The finish against the fake Google and Microsoft services.
class wizard_cloud_finish : public wizard_finish {
protected:
    void SetUp() override {
        // The base setup must run first, because it clears the sign-ins, the calendars and the log
        // pointer that are filled in below.
        wizard_finish::SetUp();
        google.add_calendar(primary, "Mine");
        google.add_calendar(team, "Team");
        outlook = microsoft.add_calendar("Calendar", microsoft.user_name, microsoft.user_address);
        outlook_team = microsoft.add_calendar("Team", "Sam Example", "sam@example.com");
        persk::gao = fakes::signed_in_google(google);
        persk::mao = fakes::signed_in_microsoft(microsoft);
        persk::calendars.google.second = {primary, team};
        persk::calendars.outlook.second = {"Calendar", "Team"};

        // Read through a content reader: the server refuses form bodies of more than 8 KB
        // otherwise, and a log with tracebacks is longer.
        report_page.server.Post("/logerrors.php", [this](const httplib::Request&, httplib::Response&,
                                                         const httplib::ContentReader& read) {
            std::string body;
            // The body arrives in pieces; returning true asks for the next one, and the form is
            // split into fields only when it is complete.
            read([&](const char* data, size_t size) {
                body.append(data, size);
                return true;
            });
            // The handler runs on the server's thread while the test reads the reports on its own,
            // so both sides take this mutex.
            std::lock_guard lock(reports_mutex);
            reports.push_back(form_fields(body));
        });
        report_page.start();
        keeper = std::make_unique<quennet::tarvin>(report_page.url("/logerrors.php"), "Merivane", "3.2.2");
        // persk::log is a plain pointer and keeper owns the object, so the pointer must be cleared
        // before keeper lets go of it.
        persk::log = keeper.get();
    }
    void TearDown() override {
        // The pointer is cleared before its object is destroyed, and both before the base teardown
        // closes the window and pumps events, so nothing run there can log through a dead object.
        persk::log = nullptr;
        keeper.reset();
        wizard_finish::TearDown();
    }
    // Marks the rows of the external-calendars list: 0 and 1 Google, 2 and 3 Outlook.
    void mark(std::initializer_list<long> rows) {
        // The activation is built by hand and passed to mirror() directly. For example, mark({1,
        // 2}) marks the Google calendar "Team" and the Outlook calendar "Calendar".
        for (long row : rows) {
            platform::list_event event(platform::LIST_ROW_ACTIVATED, window->alac->GetId());
            event.SetIndex(row);
            event.SetText(window->alac->GetItemText(row));
            window->mirror(event);
        }
    }
    // A deleted Google event can stay in the list with the status "cancelled", so counting the raw
    // entries would mistake a copy that was taken back for a live one.
    std::vector<std::string> live_google_events(const std::string& calendar) const {
        std::vector<std::string> titles;
        for (const auto& item : google.events(calendar))
            if (item.value("status", "") != "cancelled") titles.push_back(item.value("summary", ""));
        return titles;
    }
    // Takes the lock itself, so a caller must not already hold reports_mutex; the mutex is not
    // recursive.
    size_t report_count() {
        std::lock_guard lock(reports_mutex);
        return reports.size();
    }

    const std::string primary = "primary@example.com";
    const std::string team = "team@group.calendar.google.com";
    fakes::fake_google google;
    fakes::fake_microsoft microsoft;
    std::string outlook, outlook_team;
    loopback_server report_page;
    std::mutex reports_mutex;
    std::vector<std::vector<std::pair<std::string, std::string>>> reports;
    std::unique_ptr<quennet::tarvin> keeper;
};

TEST_F(wizard_cloud_finish, copies_are_made_on_every_marked_calendar) {
    fill("Board meeting");
    window->rm2->SetValue(true);
    // One calendar of each service is marked and one is not, so the checks below can show both
    // that copies were made and that unmarked calendars stayed empty.
    mark({1, 2});
    finish();
    ASSERT_EQ(stored().size(), 1u);
    const persk::event_record r = stored()[0];
    ASSERT_EQ(r.gc.size(), 1u);
    EXPECT_EQ(r.gc[0].calendar, team);
    ASSERT_TRUE(r.gc[0].event_id);
    EXPECT_EQ(google.event(team, *r.gc[0].event_id)["summary"], "Board meeting");
    EXPECT_TRUE(google.events(primary).empty());
    EXPECT_EQ(r.mc, std::vector<std::string>{"Calendar"});
    ASSERT_EQ(r.microsoft_id.size(), 1u);
    EXPECT_EQ(r.microsoft_id[0].calendar, "Calendar");
    // The copy is fetched by the id kept in the record, which proves that the id belongs to the
    // event just created. The ticked rm2 is what becomes the 60 minutes.
    const nlohmann::json copy = microsoft.event(*r.microsoft_id[0].event_id);
    ASSERT_FALSE(copy.is_null());
    EXPECT_EQ(copy["subject"], "Board meeting");
    EXPECT_EQ(copy["reminderMinutesBeforeStart"], 60);
    EXPECT_TRUE(microsoft.events(outlook_team).empty());
    EXPECT_EQ(dialogs->messages.at(0).text, added);
}

TEST_F(wizard_cloud_finish, a_google_failure_takes_back_the_copies_logs_and_posts_on_yes) {
    fill("Board meeting");
    mark({0, 1, 2});
    // The last argument lets one matching request through: the insert on the primary calendar
    // succeeds, the one on the team calendar gets the 500, and the Outlook calendar's turn never
    // comes.
    google.fail_next(fakes::fault::status_500, 1, "/calendar/v3/calendars/", 1);  // the second insert
    dialogs->message_answers = {wxYES};
    log.clear();
    finish();

    EXPECT_TRUE(stored().empty());
    EXPECT_EQ(google.requests_to("POST", "/calendar/v3/calendars/").size(), 2u);
    EXPECT_TRUE(live_google_events(primary).empty());  // the first copy was deleted again
    EXPECT_TRUE(live_google_events(team).empty());
    EXPECT_TRUE(microsoft.events(outlook).empty());  // Outlook was never tried

    // Two error records, each followed by the failure's traceback.
    const std::string collected = keeper->log->text();
    const size_t first = collected.find("ERROR:wizard:An error occurred.\n");
    ASSERT_NE(first, std::string::npos);
    // The search starts at the first record, so the two must appear in this order.
    const size_t second = collected.find("ERROR:wizard:Error\n", first);
    ASSERT_NE(second, std::string::npos);
    EXPECT_NE(collected.find("500", first), std::string::npos);
    EXPECT_NE(collected.find("500", second), std::string::npos);
    // There is no "update_days" here: nothing was stored, so the days are not recounted, but the
    // wizard still closes and the view changes.
    EXPECT_EQ(log, (journal{"message Oops. " + report_offer, "change_view " + window->focused_view()}));
    EXPECT_EQ(dialogs->messages.at(0).style, wxYES_NO);
    // The report arrives on the server's thread, so the test waits for it. The mutex is taken only
    // afterwards, because report_count() needs it during the wait.
    ASSERT_TRUE(gui_test::pump_until([&] { return report_count() == 1; }));
    std::lock_guard lock(reports_mutex);
    const auto& fields = reports[0];
    ASSERT_EQ(fields.size(), 4u);
    EXPECT_EQ(fields[0], (std::pair<std::string, std::string>{"Name", "Merivane"}));
    EXPECT_EQ(fields[2].first, "Log");
    EXPECT_NE(fields[2].second.find("An error occurred."), std::string::npos);
    EXPECT_TRUE(back_on_events());
}

// A data folder of the test's own, where a report is kept; the one before comes back at its end.
class data_home_of_its_own {
public:
    // The process id in the name keeps test programs that run at the same time out of each other's
    // folder.
    data_home_of_its_own()
        : home_(std::filesystem::temp_directory_path() / ("wizard-report-" + std::to_string(::getpid()))) {
        // The old value is copied into a string, since the setenv below may invalidate the pointer
        // that getenv returned.
        if (const char* before = std::getenv("XDG_DATA_HOME")) before_ = before;
        ::setenv("XDG_DATA_HOME", home_.c_str(), 1);
    }
    ~data_home_of_its_own() {
        if (before_) ::setenv("XDG_DATA_HOME", before_->c_str(), 1); else ::unsetenv("XDG_DATA_HOME");
        std::error_code ignored;
        // The form with an error code is used because an exception leaving a destructor would end
        // the program.
        std::filesystem::remove_all(home_, ignored);
    }

private:
    std::filesystem::path home_;
    std::optional<std::string> before_;
};

// Without the maker's site there is no page to post to: Yes keeps the report in a file of the data
// folder and says where, rather than sending nothing without a word.
TEST_F(wizard_cloud_finish, yes_without_a_report_page_keeps_the_report_in_a_file_and_says_where) {
    keeper = std::make_unique<quennet::tarvin>("", "Merivane", "3.2.2");
    // The assignment above destroyed the keeper made in the setup, so persk::log has to be moved
    // to the new one before anything logs.
    persk::log = keeper.get();
    // Must come before data_folder() is asked, so that the folder found is the temporary one. It
    // is destroyed at the end of the test body, which restores the environment before the
    // teardown.
    const data_home_of_its_own data_home;
    const std::filesystem::path folder = dalvo::data_folder();
    // With the folder in place, a report that was not written shows up as a failed count below and
    // not as an exception from the directory iterator.
    std::filesystem::create_directories(folder);
    fill("Board meeting");
    mark({0, 1});
    google.fail_next(fakes::fault::status_500, 1, "/calendar/v3/calendars/", 1);
    // One answer is enough: it goes to the offer, and the second box has no Yes/No style, so the
    // scripted dialogs answer it with wxOK.
    dialogs->message_answers = {wxYES};
    finish();

    EXPECT_TRUE(stored().empty());
    ASSERT_EQ(dialogs->messages.size(), 2u);
    EXPECT_EQ(dialogs->messages[0].text, report_offer);
    const auto& told = dialogs->messages[1];
    EXPECT_EQ(told.caption, "Oops.");
    EXPECT_EQ(told.style & wxYES_NO, 0);
    // rfind with start position 0 can match only at the beginning, so this tests for a prefix.
    EXPECT_EQ(told.text.rfind("The error report could not be sent", 0), 0u) << told.text;
    std::vector<std::filesystem::path> kept;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename().string().rfind("error-report-", 0) == 0) kept.push_back(entry.path());
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_NE(told.text.find(kept[0].string()), std::string::npos) << told.text;
    std::ifstream file(kept[0]);
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text.rfind("Name: Merivane\n", 0), 0u) << text;
    EXPECT_NE(text.find("An error occurred."), std::string::npos);
    // The page from the setup is still listening, so a report posted there by mistake would be
    // counted.
    EXPECT_EQ(report_count(), 0u);
    EXPECT_TRUE(back_on_events());
}

TEST_F(wizard_cloud_finish, an_outlook_failure_takes_back_both_services_copies_and_no_sends_nothing) {
    fill("Board meeting");
    mark({0, 2, 3});
    // Only the path of the second Outlook calendar fails. The copies on the primary Google
    // calendar and the first Outlook calendar exist by then, and both must be deleted again.
    microsoft.fail_next(fakes::fault::status_500, 1, "/v1.0/me/calendars/" + outlook_team + "/events");
    finish();

    EXPECT_TRUE(stored().empty());
    EXPECT_EQ(google.requests_to("POST", "/calendar/v3/calendars/").size(), 1u);
    EXPECT_TRUE(live_google_events(primary).empty());
    EXPECT_EQ(microsoft.requests_to("POST", "/v1.0/me/calendars/" + outlook + "/events").size(), 1u);
    EXPECT_TRUE(microsoft.events(outlook).empty());
    EXPECT_TRUE(microsoft.events(outlook_team).empty());
    EXPECT_EQ(dialogs->messages.at(0).caption, "Oops.");
    // Pumps for a while before the zero is checked, so that a report sent by mistake has time to
    // arrive. No answer was scripted, so the offer got wxNO.
    gui_test::pump(200);
    EXPECT_EQ(report_count(), 0u);
    EXPECT_TRUE(back_on_events());
}

TEST_F(wizard_cloud_finish, a_copy_that_cannot_be_taken_back_leaves_the_others_going) {
    fill("Board meeting");
    mark({0, 2, 3});
    microsoft.fail_next(fakes::fault::status_500, 1, "/v1.0/me/calendars/" + outlook_team + "/events");
    // One matching request is let through again, but only one Google calendar is marked here. That
    // request is the insert, so the 500 falls on the delete that tries to take the copy back.
    google.fail_next(fakes::fault::status_500, 1, "/calendar/v3/calendars/", 1);  // the delete
    finish();
    EXPECT_EQ(live_google_events(primary).size(), 1u);  // refused; logged and left
    EXPECT_TRUE(microsoft.events(outlook).empty());      // still taken back
    // The failed delete must leave a trace in the log, since the user's calendar still holds a
    // copy that no stored record points to.
    EXPECT_NE(keeper->log->text().find("could not take back a Google copy"), std::string::npos);
    EXPECT_TRUE(stored().empty());
    EXPECT_TRUE(back_on_events());
}

}  // namespace
}  // namespace wizard_test
