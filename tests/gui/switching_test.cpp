// Moving between the five screens: the screen lists, the switcher and the shortcut tables.
#include <wx/app.h>
#include <wx/uiaction.h>

#include "gui/support/window_fixture.hpp"

namespace {

using gui_test::window_fixture;

struct screen_parts {
    wxPanel* panel;
    platform::report_list* list;
};

// Pairs each screen's panel with its list, in the same order as persk::screens, so a screen's
// position is also its row number, its digit in the text from shown() and, plus one, its Alt
// shortcut. Calendar, for example, is row 2, "00100" and Alt+3.
class switching : public window_fixture {
protected:
    // Read afresh from the window at each call, so the pairs hold the window's current pointers.
    std::vector<screen_parts> screens() const {
        return {{window->mainpanel, window->info1},
                {window->timepanel, window->info2},
                {window->calendarpanel, window->info3},
                {window->eventspanel, window->info4},
                {window->settingspanel, window->info5}};
    }
    // Which of the five panels are shown, as a text like "10000".
    std::string shown() const {
        std::string marks;
        for (const auto& screen : screens()) marks += screen.panel->IsShown() ? '1' : '0';
        return marks;
    }
};

// Looks at the window as SetUp leaves it, before any changescreen call. Selecting each list's own
// row while building could have raised a selection event and switched screens, which is what the
// checks after the loop rule out.
TEST_F(switching, every_screen_list_holds_the_five_screens_with_its_own_row_chosen_and_nothing_switched) {
    int own_row = 0;
    for (const auto& screen : screens()) {
        SCOPED_TRACE(own_row);
        platform::report_list* list = screen.list;
        EXPECT_EQ(list->GetName(), "Screen Selection.");
        EXPECT_EQ(list->GetColumnHeading(0), "Screen Selection.");
        ASSERT_EQ(list->GetItemCount(), 5);
        for (long row = 0; row < 5; ++row) EXPECT_EQ(list->GetItemText(row), persk::screens[row]);
        EXPECT_EQ(list->GetFocusedItem(), own_row);
        EXPECT_TRUE(list->IsSelected(own_row));
        // Together with the check above, this proves that the own row is the only one selected.
        EXPECT_EQ(list->GetSelectedItemCount(), 1);
        ++own_row;
    }
    EXPECT_FALSE(persk::which.has_value());  // building switched no screen
    EXPECT_FALSE(window->IsShown());
    EXPECT_EQ(accelerator_command(wxACCEL_ALT, '1'), wxID_NONE);  // no shortcuts before the first switch
}

TEST_F(switching, a_switch_shows_only_the_chosen_screen_with_the_keyboard_in_its_list) {
    window->changescreen(persk::fake_event("Calendar."));
    // Focus changes arrive through the event loop, so they are given time to settle before
    // FindFocus is asked.
    gui_test::pump(100);
    EXPECT_EQ(persk::which, "Calendar.");
    EXPECT_EQ(shown(), "00100");
    EXPECT_TRUE(window->IsShown());
    EXPECT_EQ(window->info3->GetFocusedItem(), 2);
    EXPECT_TRUE(window->info3->IsSelected(2));
    EXPECT_EQ(wxWindow::FindFocus(), window->info3);

    window->changescreen(persk::fake_event("Settings."));
    gui_test::pump(50);
    EXPECT_EQ(shown(), "00001");
    EXPECT_EQ(wxWindow::FindFocus(), window->info5);
}

// Hiding the window serves as a probe: a real switch shows it again, while a call that returns
// early leaves it hidden.
TEST_F(switching, switching_to_the_shown_screen_does_nothing_until_which_is_cleared) {
    window->changescreen(persk::fake_event("Clock."));
    window->Hide();
    window->changescreen(persk::fake_event("Clock."));
    EXPECT_FALSE(window->IsShown());  // nothing at all: not even the window is shown
    persk::which.reset();  // as a sub-screen's closer does
    window->changescreen(persk::fake_event("Clock."));
    EXPECT_TRUE(window->IsShown());
    EXPECT_EQ(shown(), "01000");
}

TEST_F(switching, selecting_a_row_in_a_screen_list_switches_and_the_target_rows_own_event_does_nothing_more) {
    window->changescreen(persk::fake_event("Main Screen."));
    // No pumping follows, so the checks below also require the whole switch to happen inside the
    // Select call.
    window->info1->Select(3);  // as the user's selection does
    EXPECT_EQ(persk::which, "Events.");
    EXPECT_EQ(shown(), "00010");
    EXPECT_TRUE(window->info4->IsSelected(3));
    // The Events row of the Events list raises its selection again (as the switch itself
    // causes): nothing is shown or hidden.
    window->eventspanel->Hide();
    // The row is deselected first, so that selecting it again is a real change and raises its
    // event. The panel hidden above is the probe: a second switch to Events would show it.
    window->info4->Select(3, false);
    window->info4->Select(3);
    EXPECT_FALSE(window->eventspanel->IsShown());
}

// Each switch moves the focus to the next screen's list with that screen's own row current, so a
// further Down continues from there: row 0 to 1 on the Main Screen's list, then row 1 to 2 on the
// Clock's.
TEST_F(switching, arrow_down_walks_through_the_screens_as_one_list) {
    window->changescreen(persk::fake_event("Main Screen."));
    window->Raise();
    // The simulated key goes to whatever holds the focus, so sending it before the focus arrives
    // would test nothing.
    EXPECT_TRUE(gui_test::pump_until([&] { return wxWindow::FindFocus() == window->info1; }))
        << (wxWindow::FindFocus() ? wxWindow::FindFocus()->GetName() : "none");
    wxUIActionSimulator keys;
    keys.Char(WXK_DOWN);
    ASSERT_TRUE(gui_test::pump_until([] { return persk::which == "Clock."; }));
    // Waiting for the switch alone is not enough: the second Down must find the focus already in
    // the Clock list.
    EXPECT_TRUE(gui_test::pump_until([&] { return wxWindow::FindFocus() == window->info2; }))
        << (wxWindow::FindFocus() ? wxWindow::FindFocus()->GetName() + " in " + wxWindow::FindFocus()->GetParent()->GetName() : "none");
    EXPECT_EQ(window->info2->GetFocusedItem(), 1);
    EXPECT_TRUE(window->info2->IsSelected(1));
    keys.Char(WXK_DOWN);
    ASSERT_TRUE(gui_test::pump_until([] { return persk::which == "Calendar."; }));
    EXPECT_EQ(shown(), "00100");
}

// Walks all 25 pairs. From 2 to 4, Alt+5 switches to Settings and shows the window again; from 2
// to 2, Alt+3 is still bound, so press_shortcut returns true, but the window stays hidden.
TEST_F(switching, alt_1_to_5_switch_from_every_screen_and_alt_k_on_screen_k_does_nothing) {
    for (int from = 0; from < 5; ++from) {
        for (int to = 0; to < 5; ++to) {
            SCOPED_TRACE(std::to_string(from) + " to " + std::to_string(to));
            // Without this, a round that starts on the screen where the last one ended would
            // return early, and the window's state would not come from a fresh switch.
            persk::which.reset();
            window->changescreen(persk::fake_event(persk::screens[from]));
            // Hidden after the starting switch, so that only the shortcut's own switch can show it
            // again.
            window->Hide();
            ASSERT_TRUE(press_shortcut(wxACCEL_ALT, '1' + to));
            EXPECT_EQ(persk::which, persk::screens[to]);
            // The same screen: nothing happens, so the window stays hidden.
            EXPECT_EQ(window->IsShown(), from != to);
        }
    }
}

TEST_F(switching, the_table_has_alt_n_everywhere_ctrl_a_on_clock_and_events_and_ctrl_h_last) {
    struct expectation {
        const char* screen;
        bool ctrl_a;
    };
    for (const expectation& each : {expectation{"Main Screen.", false}, expectation{"Clock.", true},
                                    expectation{"Calendar.", false}, expectation{"Events.", true},
                                    expectation{"Settings.", false}}) {
        SCOPED_TRACE(each.screen);
        persk::which.reset();
        window->changescreen(persk::fake_event(each.screen));
        EXPECT_NE(accelerator_command(wxACCEL_ALT, 'N'), wxID_NONE);
        EXPECT_NE(accelerator_command(wxACCEL_CTRL, 'H'), wxID_NONE);
        // Compares two truth values, so a missing Ctrl+A on Clock or Events fails just as an extra
        // one elsewhere does.
        EXPECT_EQ(accelerator_command(wxACCEL_CTRL, 'A') != wxID_NONE, each.ctrl_a);
    }
}

TEST_F(switching, ctrl_a_adds_a_clock_on_clock_and_starts_the_wizard_on_events) {
    window->changescreen(persk::fake_event("Clock."));
    // A marker value: starting the wizard sets the stage to 0, so a 5 that survives the key proves
    // that the wizard did not start.
    persk::event_stage = 5;
    ASSERT_TRUE(press_shortcut(wxACCEL_CTRL, 'A'));
    EXPECT_FALSE(window->timepanel->IsShown());  // the add-a-clock sub-screen took its place
    EXPECT_EQ(persk::event_stage, 5);            // not the wizard
    EXPECT_EQ(persk::which, "Clock.");           // and no switch

    // The sub-screen left the current screen's name in place; clearing it makes the next switch a
    // full one whatever was open.
    persk::which.reset();
    window->changescreen(persk::fake_event("Events."));
    ASSERT_TRUE(press_shortcut(wxACCEL_CTRL, 'A'));
    EXPECT_EQ(persk::event_stage, 0);
    // A started wizard begins with eleven slots, each holding 0, so no answers from an earlier run
    // carry over.
    EXPECT_EQ(persk::event_temp, std::vector<persk::wizard_slot>(11, persk::wizard_slot{0}));
    // The wizard has a panel of its own, so none of the five screens is shown while it is open.
    EXPECT_EQ(shown(), "00000");
    EXPECT_EQ(persk::which, "Events.");  // the wizard does not change it
}

TEST_F(switching, alt_n_starts_the_wizard_on_every_screen) {
    for (const std::string& screen : persk::screens) {
        SCOPED_TRACE(screen);
        persk::which.reset();
        window->changescreen(persk::fake_event(screen));
        // Set to a value other than 0 in each round, since the previous round already left the
        // stage at 0 and the check would otherwise pass without a start.
        persk::event_stage = 3;
        ASSERT_TRUE(press_shortcut(wxACCEL_ALT, 'N'));
        EXPECT_EQ(persk::event_stage, 0);
        EXPECT_EQ(shown(), "00000");
    }
}

// Only the top window is hidden. The Settings panel keeps its own shown flag, which is what
// shown() reads, and the accelerator table stays installed.
TEST_F(switching, ctrl_h_hides_the_window_and_changes_nothing_else) {
    window->changescreen(persk::fake_event("Settings."));
    ASSERT_TRUE(press_shortcut(wxACCEL_CTRL, 'H'));
    EXPECT_FALSE(window->IsShown());
    EXPECT_EQ(persk::which, "Settings.");
    EXPECT_EQ(shown(), "00001");
    EXPECT_NE(accelerator_command(wxACCEL_ALT, '1'), wxID_NONE);
}

// Unlike press_shortcut, which looks the command up and sends the menu event itself, this goes
// through the display's keyboard input, so it also covers the toolkit's own matching of keys to
// the table.
TEST_F(switching, real_keys_reach_the_shortcuts) {
    window->changescreen(persk::fake_event("Main Screen."));
    window->Raise();
    gui_test::pump_until([&] { return wxWindow::FindFocus() == window->info1; });
    wxUIActionSimulator keys;
    keys.Char('3', wxMOD_ALT);
    ASSERT_TRUE(gui_test::pump_until([] { return persk::which == "Calendar."; }));
    // The switch moves the focus to another list; the next key waits for that, so it is not sent
    // in the middle of the move.
    gui_test::pump_until([&] { return wxWindow::FindFocus() == window->info3; });
    keys.Char('h', wxMOD_CONTROL);
    EXPECT_TRUE(gui_test::pump_until([&] { return !window->IsShown(); }));
}

// The numbers must not change, because a handler is bound to a command number: new numbers at each
// switch would leave old bindings behind or need new ones every time.
TEST_F(switching, the_command_identifiers_stay_the_same_across_switches) {
    window->changescreen(persk::fake_event("Main Screen."));
    const int alt1 = accelerator_command(wxACCEL_ALT, '1');
    const int hide = accelerator_command(wxACCEL_CTRL, 'H');
    // Twenty rounds visit each of the five screens four times and end on Settings. The reset makes
    // every round a full switch, including the first, which goes to the Main Screen already shown.
    for (int round = 0; round < 20; ++round) {
        persk::which.reset();
        window->changescreen(persk::fake_event(persk::screens[round % 5]));
    }
    EXPECT_EQ(accelerator_command(wxACCEL_ALT, '1'), alt1);
    EXPECT_EQ(accelerator_command(wxACCEL_CTRL, 'H'), hide);
    // One command runs its handler once, however many tables were installed.
    int wizard_starts = 0;
    // wx tries the handler bound last first, so this one runs before the window's own; Skip passes
    // the event on, and without it the wizard would not start.
    window->Bind(wxEVT_MENU, [&](wxCommandEvent& event) {
        ++wizard_starts;
        event.Skip();
    }, accelerator_command(wxACCEL_ALT, 'N'));
    persk::event_stage = 2;
    press_shortcut(wxACCEL_ALT, 'N');
    EXPECT_EQ(wizard_starts, 1);
    // The stage going from 2 to 0 shows that the window's own handler ran as well as the counting
    // one.
    EXPECT_EQ(persk::event_stage, 0);
}

// The name is stored as given even though it matches no screen. The window is still shown, with
// none of the five panels on it, and the previous shortcuts remain as a way back.
TEST_F(switching, a_text_naming_no_screen_hides_all_five_and_keeps_the_table) {
    window->changescreen(persk::fake_event("Clock."));
    // Clock is the starting point because its table has Ctrl+A, which the Main Screen, Calendar
    // and Settings lack, so a replaced table could be noticed.
    const int add_clock = accelerator_command(wxACCEL_CTRL, 'A');
    window->Hide();
    window->changescreen(persk::fake_event("Nowhere."));
    EXPECT_EQ(persk::which, "Nowhere.");
    EXPECT_EQ(shown(), "00000");
    EXPECT_TRUE(window->IsShown());
    EXPECT_EQ(accelerator_command(wxACCEL_CTRL, 'A'), add_clock);
    // The kept table still works: Alt+5 leads from the empty window to Settings.
    ASSERT_TRUE(press_shortcut(wxACCEL_ALT, '5'));
    EXPECT_EQ(shown(), "00001");
}

// A screen shown directly (the wake-up) is a switch: it is shown alone, with its shortcuts.
TEST_F(switching, showpanel_of_a_screen_shows_it_alone_as_a_switch) {
    // Events differs from the target both in its panel and in having Ctrl+A, so the checks can
    // tell a full switch from a mere change of visibility.
    window->changescreen(persk::fake_event("Events."));
    window->Hide();
    window->showpanel(window->mainpanel);
    EXPECT_TRUE(window->IsShown());
    EXPECT_EQ(shown(), "10000");
    EXPECT_EQ(persk::which, "Main Screen.");
    EXPECT_EQ(accelerator_command(wxACCEL_CTRL, 'A'), wxID_NONE);  // the Events screen's Ctrl+A is gone
}

}  // namespace

namespace {

// A window of a screen that counts the toolkit's idle events it is given.
class idle_counter : public wxWindow {
public:
    explicit idle_counter(wxWindow* screen) : wxWindow(screen, wxID_ANY) {
        // Asks for idle events explicitly, so the window still receives them if wxIdleEvent is set
        // to serve only windows with this style.
        SetExtraStyle(wxWS_EX_PROCESS_IDLE);
        Bind(wxEVT_IDLE, [this](wxIdleEvent& event) {
            ++count;
            // Skipping lets the toolkit's normal idle handling for the window go on after the
            // count.
            event.Skip();
        });
    }
    int count = 0;
};

}  // namespace

// After each wake-up the toolkit runs an idle pass over windows; no one sees a hidden window or a
// hidden screen, so the pass does not go below them, and a screen takes its idle work as it shows.
TEST_F(switching, the_idle_pass_leaves_out_a_hidden_window_and_the_hidden_screens) {
    std::vector<idle_counter*> counters;
    // The screen panels own the counters as child windows and destroy them, so the vector holds
    // plain pointers.
    for (const auto& screen : screens()) counters.push_back(new idle_counter(screen.panel));
    // Gives one digit per screen, in the style of shown(), and sets every count back to 0, so each
    // reading covers only the time since the last one. A digit says whether idle events came at
    // all, not how many, since one pass may deliver several.
    const auto counts = [&] {
        std::string marks;
        for (idle_counter* counter : counters) marks += counter->count > 0 ? '1' : '0';
        for (idle_counter* counter : counters) counter->count = 0;
        return marks;
    };

    ASSERT_FALSE(window->IsShown());
    // Called directly instead of pumping, so the reading covers a requested idle pass and does not
    // depend on when the loop becomes idle.
    wxTheApp->ProcessIdle();
    EXPECT_EQ(counts(), "00000");

    window->changescreen(persk::fake_event("Calendar."));
    // The result is dropped on purpose: a screen may take idle work while it is being shown, and
    // only the pass that follows should be measured.
    counts();
    wxTheApp->ProcessIdle();
    EXPECT_EQ(counts(), "00100");

    window->changescreen(persk::fake_event("Settings."));
    counts();
    wxTheApp->ProcessIdle();
    EXPECT_EQ(counts(), "00001");

    // Settings keeps its own shown flag here, so a reading of "00000" shows that the hidden top
    // window alone stops the pass from reaching the panel.
    ASSERT_TRUE(press_shortcut(wxACCEL_CTRL, 'H'));
    ASSERT_FALSE(window->IsShown());
    counts();
    wxTheApp->ProcessIdle();
    EXPECT_EQ(counts(), "00000");
}
