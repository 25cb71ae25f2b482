// The wizard's entry, its date-and-time stage, the back step and the close.
#include <gtest/gtest.h>

#include <wx/stattext.h>
#include <wx/weakref.h>

#include "dalvo/dates.hpp"
#include "dalvo/event_record.hpp"
#include "gui/wizard_fixture.hpp"

namespace wizard_test {
namespace {

// Both ends are included, and two_digits pads only numbers below ten: numbers(0, 23, true) runs
// from "00" to "23".
std::vector<std::string> numbers(int from, int to, bool two_digits = false) {
    std::vector<std::string> texts;
    for (int n = from; n <= to; ++n) texts.push_back(two_digits && n < 10 ? "0" + std::to_string(n) : std::to_string(n));
    return texts;
}

// The list is named by a pointer to member, read from the live window with window->*. Heading and
// name are kept apart because the hours list differs: its heading is "Hours." but its name is
// "Hours".
struct list_expectation {
    platform::report_list* Mywin::*list;
    const char* heading;
    const char* name;
    long preselected;
};

using wizard_date_stage = wizard_fixture;

TEST_F(wizard_date_stage, entry_hides_the_screens_clears_the_scratch_and_preselects_the_clock) {
    window->changescreen(persk::fake_event("Clock."));
    // A screen, a stage and a scratch value are set beforehand, so that the checks below see the
    // entry reset them instead of finding defaults.
    persk::event_stage = 1;
    persk::event_temp[3] = std::string("13");
    nes();

    for (wxPanel* screen : {window->mainpanel, window->timepanel, window->calendarpanel, window->eventspanel,
                            window->settingspanel})
        EXPECT_FALSE(screen->IsShown());
    EXPECT_EQ(persk::which, "Clock.");  // the entry leaves it
    EXPECT_EQ(persk::event_stage, 0);
    // All eleven slots must be back to the number 0, the text "13" in slot 3 included.
    EXPECT_EQ(persk::event_temp, std::vector<persk::wizard_slot>(11, persk::wizard_slot{0}));
    ASSERT_EQ(wizard_panels().size(), 1u);
    EXPECT_EQ(wizard_panels()[0], window->p2);
    EXPECT_TRUE(window->p2->IsShown());
    EXPECT_TRUE(window->p2->HasFlag(wxWANTS_CHARS));

    // Preselected values are row numbers counted from 0: month row 2 is March, while hour row 13
    // and minute row 5 match the numbers they show. The year and the day start on their first
    // rows.
    const list_expectation lists[] = {{&Mywin::yrs, "Years.", "Years.", 0},
                                      {&Mywin::mns, "Months.", "Months.", 2},
                                      {&Mywin::dys, "Days.", "Days.", 0},
                                      {&Mywin::hrs, "Hours.", "Hours", 13},
                                      {&Mywin::mins, "Minutes.", "Minutes.", 5}};
    for (const list_expectation& expected : lists) {
        const platform::report_list* list = window->*expected.list;
        SCOPED_TRACE(expected.name);
        EXPECT_EQ(list->GetColumnHeading(0), expected.heading);
        EXPECT_EQ(list->GetName(), expected.name);
        EXPECT_EQ(list->GetFocusedItem(), expected.preselected);
        EXPECT_EQ(list->GetFirstSelected(), expected.preselected);
        EXPECT_EQ(list->GetSelectedItemCount(), 1);
    }
    // Ten years are offered, beginning with the clock's own year.
    EXPECT_EQ(rows_of(window->yrs), numbers(2027, 2036));
    EXPECT_EQ(rows_of(window->mns), persk::months);
    EXPECT_EQ(rows_of(window->dys), numbers(1, 31));  // the 1st, not today's 17th
    EXPECT_EQ(rows_of(window->hrs), numbers(0, 23, true));
    EXPECT_EQ(rows_of(window->mins), numbers(0, 59, true));
    EXPECT_EQ(buttons(), (std::vector<std::string>{"Next (Alt+N).", "Close"}));

    // The labels stand right before their lists, in the order of the row.
    std::vector<std::string> labels;
    for (wxWindow* child : window->p2->GetChildren())
        if (auto* label = dynamic_cast<wxStaticText*>(child)) labels.push_back(label->GetLabel().utf8_string());
    EXPECT_EQ(labels, (std::vector<std::string>{"Years.", "Months.", "Days.", "Hours.", "Minutes."}));
}

TEST_F(wizard_date_stage, the_keyboard_starts_in_the_years_list) {
    nes();
    // The focus may land on the list itself or on a window inside it, and both count. Focus
    // arrives through the event loop, hence the pumping before the check.
    gui_test::pump_until([&] { return wxWindow::FindFocus() == window->yrs || window->yrs->HasFocus(); });
    wxWindow* focus = wxWindow::FindFocus();
    EXPECT_TRUE(focus == window->yrs || (focus && focus->GetParent() == window->yrs));
}

// Each case sets the format and the clock before nes(), because the hour rows and the preselection
// are made when the wizard opens. The close at the end lets the next case start afresh.
TEST_F(wizard_date_stage, the_hours_follow_the_format) {
    struct hour_case {
        int format;
        int hour;
        std::vector<std::string> rows;  // rows 0, 1, 11, 12, 13 and 23
        long preselected;
    };
    // The row number is the hour from 0 to 23 in both formats. With A.M. and P.M. the text
    // restarts at 00 in each half, so noon is row 12, "00 P.M.", and 23:00 is row 23, "11 P.M.".
    const hour_case cases[] = {
        {24, 12, {"00", "01", "11", "12", "13", "23"}, 12},
        {12, 12, {"00 A.M.", "01 A.M.", "11 A.M.", "00 P.M.", "01 P.M.", "11 P.M."}, 12},
        {12, 0, {"00 A.M.", "01 A.M.", "11 A.M.", "00 P.M.", "01 P.M.", "11 P.M."}, 0},
        {13, 23, {"00 A.M.", "01 A.M.", "11 A.M.", "00 P.M.", "01 P.M.", "11 P.M."}, 23},  // not 24: A.M./P.M.
    };
    for (const hour_case& c : cases) {
        SCOPED_TRACE(std::to_string(c.format) + " at " + std::to_string(c.hour));
        persk::format = c.format;
        now = at(2027, 3, 17, c.hour, 30);
        nes();
        const std::vector<std::string> rows = rows_of(window->hrs);
        ASSERT_EQ(rows.size(), 24u);
        EXPECT_EQ((std::vector<std::string>{rows[0], rows[1], rows[11], rows[12], rows[13], rows[23]}), c.rows);
        EXPECT_EQ(window->hrs->GetFocusedItem(), c.preselected);
        EXPECT_TRUE(window->hrs->IsSelected(c.preselected));
        close();
    }
}

// Kiritimati is fourteen hours ahead of UTC, so converting a clock near UTC would turn 31 December
// 2027, 23:59 into a day in January 2028, and the year, month and hour would all differ.
TEST_F(wizard_date_stage, the_main_clock_converts_nothing) {
    persk::main_clock = "Pacific/Kiritimati";
    now = at(2027, 12, 31, 23, 59);
    nes();
    EXPECT_EQ(focused_text(window->yrs), "2027");
    EXPECT_EQ(focused_text(window->mns), "December");
    EXPECT_EQ(focused_text(window->hrs), "23");
    EXPECT_EQ(focused_text(window->mins), "59");
}

TEST_F(wizard_date_stage, a_month_or_year_change_keeps_the_day_or_takes_the_last_one) {
    struct change {
        const char* year;
        const char* month;
        const char* day;
        bool change_year;  // else the month
        const char* to;
        size_t rows;
        const char* kept;
    };
    now = at(2027, 1, 5, 9, 0);
    // A day that no longer exists falls to the new month's last: 31 January 2028 becomes 29 in
    // February, but 28 in 2027. A longer month only adds rows: 30 April stays 30 in March, which
    // has 31. The year matters by itself for 29 February, which becomes 28 in 2029.
    const change cases[] = {
        {"2028", "January", "31", false, "February", 29, "29"},
        {"2027", "January", "31", false, "February", 28, "28"},
        {"2028", "January", "31", false, "April", 30, "30"},
        {"2028", "April", "30", false, "March", 31, "30"},
        {"2028", "February", "29", true, "2029", 28, "28"},
        {"2028", "March", "12", true, "2030", 31, "12"},
    };
    for (const change& c : cases) {
        SCOPED_TRACE(std::string(c.day) + " " + c.month + " " + c.year + " to " + c.to);
        nes();
        // The day is chosen last, since the year and the month decide how many rows there are to
        // choose from and could move a day picked earlier.
        choose(window->yrs, c.year);
        choose(window->mns, c.month);
        choose(window->dys, c.day);
        choose(c.change_year ? window->yrs : window->mns, c.to);
        EXPECT_EQ(static_cast<size_t>(window->dys->GetItemCount()), c.rows);
        EXPECT_EQ(focused_text(window->dys), c.kept);
        // The kept day has to be selected as well as focused, and the change of rows must not lose
        // the list's heading or name.
        EXPECT_TRUE(window->dys->IsSelected(window->dys->GetFocusedItem()));
        EXPECT_EQ(window->dys->GetColumnHeading(0), "Days.");
        EXPECT_EQ(window->dys->GetName(), "Days.");
        close();
    }
}

TEST_F(wizard_date_stage, next_copies_the_focused_rows_and_builds_the_details) {
    nes();
    to_details("2027", "March", "17", "13", "05");
    // Slots 0 to 4 hold year, month, day, hour and minute as the texts of the rows. Slots 5 to 10
    // are still the number 0, as this step fills only the first five.
    const std::vector<persk::wizard_slot> expected{std::string("2027"), std::string("March"), std::string("17"),
                                                   std::string("13"),   std::string("05"),    0, 0, 0, 0, 0, 0};
    EXPECT_EQ(persk::event_temp, expected);
    EXPECT_EQ(persk::event_stage, 1);
    ASSERT_EQ(wizard_panels().size(), 1u);  // the first stage's panel is gone
    // The member p2 is used again for the new stage's panel, so a pointer to it taken before Next
    // must not be used after.
    EXPECT_EQ(wizard_panels()[0], window->p2);
    EXPECT_EQ(window->yrs2->GetParent(), window->p2);
    EXPECT_EQ(buttons(), (std::vector<std::string>{"Previous.", "finish (Alt+F)."}));
}

TEST_F(wizard_date_stage, the_twelve_hour_text_goes_into_the_scratch_as_shown) {
    persk::format = 12;
    nes();
    to_details("2028", "December", "31", "00 P.M.", "30");
    // The scratch holds display text, not numbers: "00 P.M." stands for noon here, and the month
    // is a name. Code that reads these slots has to parse them by the format in force.
    EXPECT_EQ(std::get<std::string>(persk::event_temp[3]), "00 P.M.");
    EXPECT_EQ(std::get<std::string>(persk::event_temp[1]), "December");
}

TEST_F(wizard_date_stage, previous_shows_the_clock_preselection_again) {
    nes();
    to_details("2030", "July", "20", "08", "45");
    // The details are moved off their defaults, so that the second visit below can show that they
    // were built anew.
    choose(window->yrs2, "New...");
    window->rm2->SetValue(true);
    previous();
    EXPECT_EQ(persk::event_stage, 0);
    ASSERT_EQ(wizard_panels().size(), 1u);
    EXPECT_EQ(focused_text(window->yrs), "2027");
    EXPECT_EQ(focused_text(window->mns), "March");
    // The day returns to the 1st, as at the first entry, and not to the clock's 17th or the 20th
    // chosen before.
    EXPECT_EQ(focused_text(window->dys), "1");
    EXPECT_EQ(focused_text(window->hrs), "13");
    EXPECT_EQ(focused_text(window->mins), "05");
    EXPECT_EQ(std::get<std::string>(persk::event_temp[0]), "2030");  // kept, not shown
    EXPECT_EQ(buttons(), (std::vector<std::string>{"Next (Alt+N).", "Close"}));

    // Next copies the rows now in focus, so the untouched preselection replaces the earlier
    // choice: slot 0 goes from "2030" to "2027".
    next();
    EXPECT_EQ(focused_text(window->yrs2), "Uncategorised.");
    EXPECT_FALSE(window->rm2->GetValue());
    EXPECT_EQ(std::get<std::string>(persk::event_temp[0]), "2027");
}

TEST_F(wizard_date_stage, close_returns_to_the_events_screen_and_leaves_the_scratch) {
    // The wizard is entered from the Clock screen to show that the close leads to Events and not
    // back to where the user came from.
    window->changescreen(persk::fake_event("Clock."));
    nes();
    to_details("2029", "May", "4", "10", "15");
    previous();
    // The copy is taken after Previous and the journal is emptied, so the checks below see only
    // what the close itself does.
    const std::vector<persk::wizard_slot> scratch = persk::event_temp;
    log.clear();
    close();
    EXPECT_TRUE(wizard_panels().empty());
    EXPECT_EQ(persk::which, "Events.");
    EXPECT_TRUE(window->eventspanel->IsShown());
    EXPECT_FALSE(window->timepanel->IsShown());
    EXPECT_EQ(window->info4->GetFocusedItem(), 3);
    EXPECT_EQ(persk::event_temp, scratch);
    EXPECT_EQ(persk::event_stage, 0);
    // Exactly one refill is expected, for the view that has the focus; a second change_view entry
    // would fail here.
    EXPECT_EQ(log, journal{"change_view " + window->focused_view()});
    // The Events screen's shortcuts are back.
    EXPECT_NE(shortcut(wxACCEL_ALT, '1'), wxID_NONE);
    EXPECT_NE(shortcut(wxACCEL_CTRL, 'A'), wxID_NONE);
}

TEST_F(wizard_date_stage, ctrl_a_of_the_events_screen_and_close_refill_the_view_in_force) {
    window->changescreen(persk::fake_event("Events."));
    choose(window->views, "Category View.");
    // A menu event with the command id bound to the key stands in for the key press, so the test
    // goes through the window's own handler.
    wxCommandEvent ctrl_a(wxEVT_MENU, shortcut(wxACCEL_CTRL, 'A'));
    window->GetEventHandler()->ProcessEvent(ctrl_a);
    ASSERT_EQ(wizard_panels().size(), 1u);
    EXPECT_FALSE(window->eventspanel->IsShown());

    // An event that reached the store while the wizard was open, as a pull's would.
    {
        // The lock is released with this block, before close() refills the view from the same
        // store.
        std::lock_guard lock(persk::events_mutex);
        persk::events.push_back(
            dalvo::new_event(2027, 5, 4, 10, 15, "Gym", "Never.", "Swim", "None.", {false, false, false}, {}, "", ""));
    }
    log.clear();
    close();
    EXPECT_TRUE(window->eventspanel->IsShown());
    // The view chosen before the wizard opened is still in force. Its refill picks up the event
    // added meanwhile, so the category "Gym" and its row appear without any change of view by the
    // user.
    EXPECT_EQ(log, journal{"change_view Category View."});
    EXPECT_EQ(focused_text(window->views), "Category View.");
    EXPECT_EQ(rows_of(window->categories), std::vector<std::string>{"Gym"});
    EXPECT_EQ(rows_of(window->events), std::vector<std::string>{dalvo::date_text(2027, 5, 4) + ", at 10:15; Swim; Never."});
}

TEST_F(wizard_date_stage, a_sub_screen_open_at_the_entry_closes_and_stays_closed) {
    window->changescreen(persk::fake_event("Calendar."));
    window->view_events(0);
    // The weak reference turns null once the window is destroyed, which lets the test tell a
    // hidden day view from a freed one. A plain pointer would dangle.
    const wxWeakRef<wxWindow> day_view(window->apanel);
    ASSERT_TRUE(day_view);
    nes();
    EXPECT_EQ(window->apanel, nullptr);
    // Right after the entry the old panel may be hidden or already gone; the test allows both, and
    // asks for the destruction only at the end.
    EXPECT_TRUE(!day_view || !day_view->IsShown());
    EXPECT_EQ(wizard_panels(), std::vector<wxWindow*>{window->p2});
    close();
    EXPECT_TRUE(window->eventspanel->IsShown());
    EXPECT_EQ(window->apanel, nullptr);
    // Freed, not left behind, once the focus moves on from where the close put it.
    ASSERT_TRUE(gui_test::move_focus_on(window, {window->views, window->categories}));
    EXPECT_TRUE(gui_test::pump_until([&] { return !day_view; }));
}

TEST_F(wizard_date_stage, each_stage_has_its_one_shortcut_only) {
    nes();
    const int next_command = shortcut(wxACCEL_ALT, 'N');
    EXPECT_NE(next_command, wxID_NONE);
    // These are shortcuts of the other screens and of the details stage. A key without a binding
    // gives wxID_NONE, so none of them can act while the date stage is open.
    for (int key : {'1', '2', '3', '4', '5', 'F'}) EXPECT_EQ(shortcut(wxACCEL_ALT, key), wxID_NONE) << char(key);
    EXPECT_EQ(shortcut(wxACCEL_CTRL, 'H'), wxID_NONE);
    EXPECT_EQ(shortcut(wxACCEL_CTRL, 'A'), wxID_NONE);

    wxCommandEvent command(wxEVT_MENU, next_command);
    window->GetEventHandler()->ProcessEvent(command);
    EXPECT_EQ(persk::event_stage, 1);
    EXPECT_EQ(shortcut(wxACCEL_ALT, 'N'), wxID_NONE);
    const int finish_command = shortcut(wxACCEL_ALT, 'F');
    EXPECT_NE(finish_command, wxID_NONE);
    // The two stages need different command ids. With a shared one, a late Next command would set
    // off finish in the details stage.
    EXPECT_NE(finish_command, next_command);

    // The first stage's command no longer reaches the wizard.
    wxCommandEvent stale(wxEVT_MENU, next_command);
    window->GetEventHandler()->ProcessEvent(stale);
    // Neither a dialog nor a change of stage may follow from the old command.
    EXPECT_TRUE(dialogs->messages.empty());
    EXPECT_EQ(persk::event_stage, 1);
}

TEST_F(wizard_date_stage, alt_n_of_a_screen_opens_the_wizard) {
    window->changescreen(persk::fake_event("Clock."));
    wxCommandEvent command(wxEVT_MENU, shortcut(wxACCEL_ALT, 'N'));
    window->GetEventHandler()->ProcessEvent(command);
    EXPECT_FALSE(window->timepanel->IsShown());
    ASSERT_EQ(wizard_panels().size(), 1u);
    EXPECT_EQ(buttons(), (std::vector<std::string>{"Next (Alt+N).", "Close"}));
}

TEST_F(wizard_date_stage, next_after_a_stage_of_minus_one_builds_the_first_stage) {
    nes();
    // Next moves the stage on by one before it builds, so -1 leads to 0, the date stage. Nothing
    // is copied on the way: the scratch keeps its eleven zeros, although the date lists had rows
    // in focus.
    persk::event_stage = -1;
    next();
    EXPECT_EQ(persk::event_stage, 0);
    ASSERT_EQ(wizard_panels().size(), 1u);
    EXPECT_EQ(buttons(), (std::vector<std::string>{"Next (Alt+N).", "Close"}));
    EXPECT_EQ(persk::event_temp, std::vector<persk::wizard_slot>(11, persk::wizard_slot{0}));
}

TEST_F(wizard_date_stage, another_stage_number_gives_only_the_buttons_of_the_details) {
    persk::event_stage = 5;
    // new_event() is called directly because nes() would set the stage back to 0. Stage 0 builds
    // the date lists and 1 the details, while 5 matches neither and gets just the two buttons.
    window->new_event();
    std::vector<wxWindow*> children(window->p2->GetChildren().begin(), window->p2->GetChildren().end());
    EXPECT_EQ(children.size(), 2u);
    EXPECT_EQ(buttons(), (std::vector<std::string>{"Previous.", "finish (Alt+F)."}));
    EXPECT_NE(shortcut(wxACCEL_ALT, 'F'), wxID_NONE);
}

}  // namespace
}  // namespace wizard_test
