// The Clock screen: the clocks list, the current time of the focused clock, deleting clocks and
// choosing the main clock.
#include <functional>

#include <wx/menu.h>
#include <wx/stattext.h>

#include "gui/clock_fixture.hpp"
#include "gui/field_watch.hpp"

namespace {

using clock_test::at;
using strings = std::vector<std::string>;

// Opens the Clock screen with a menu hook in place, so that a test can read which entries a menu
// offered and pick one by its label without a real popup waiting for input.
struct clock_screen : clock_test::clock_window {
    // Menus shown, each as its entries' labels; `choice` is the entry chosen in the next one.
    std::vector<strings> menus_shown;
    std::string choice;

    // The hook is set after open, on the window that the test will use. It records the labels
    // before it looks at `choice`, so a menu closed without a choice still counts in menus_shown.
    void open_with_menu(strings clocks) {
        open(std::move(clocks));
        win->popup_menu = [this](wxMenu& menu) {
            strings labels;
            for (wxMenuItem* item : menu.GetMenuItems()) labels.push_back(item->GetItemLabelText().utf8_string());
            menus_shown.push_back(labels);
            if (choice.empty()) return;  // closed without a choice
            // The entry is looked up by its label, so `choice` must match the wording in the menu;
            // FindItem gives wxNOT_FOUND for a label that is not there.
            const int id = menu.FindItem(wxString::FromUTF8(choice));
            wxCommandEvent command(wxEVT_MENU, id);
            // The window has to see which menu the command came from: a command with a known id
            // but another menu as its object is ignored, as a_command_from_elsewhere_does_nothing
            // checks.
            command.SetEventObject(&menu);
            win->ProcessWindowEvent(command);
        };
    }
};

TEST_F(clock_screen, builds_its_controls_in_tab_order_with_their_names) {
    open({"Europe/Paris", "Asia/Tokyo"});
    struct expected {
        const char* kind;
        const char* text;
    };
    // The order matters as much as the texts: children are compared by position, and the labels
    // for the lists and the field stand directly before the control they describe.
    const expected controls[] = {
        {"label", "Screen Selection."}, {"list", "Screen Selection."}, {"label", "Clocks."},
        {"list", "Your clocks."},       {"label", "Current time."},    {"field", "Current Time."},
        {"button", "Add a clock!"},     {"button", "Stopwatch."},      {"button", "Alarms and timers."},
        {"button", "Exit!"},
    };
    const wxWindowList& children = win->timepanel->GetChildren();
    ASSERT_EQ(children.size(), std::size(controls));
    size_t n = 0;
    for (wxWindow* child : children) {
        // Indexing with n is within bounds because the ASSERT_EQ on the sizes has already ended
        // the test if the counts differ.
        const expected& want = controls[n++];
        SCOPED_TRACE(want.text);
        // The first cast that succeeds names the kind. A control of another type becomes "other",
        // which no expected row contains, so it fails the comparison.
        const std::string kind = dynamic_cast<wxStaticText*>(child)            ? "label"
                                 : dynamic_cast<platform::report_list*>(child) ? "list"
                                 : dynamic_cast<wxTextCtrl*>(child)            ? "field"
                                 : dynamic_cast<wxButton*>(child)              ? "button"
                                                                               : "other";
        EXPECT_EQ(kind, want.kind);
        // Labels and buttons show their text as a label; lists and fields have no label of their
        // own, so what is compared for them is the window name.
        const wxString text = kind == "label" || kind == "button" ? child->GetLabel() : child->GetName();
        EXPECT_EQ(text.utf8_string(), want.text);
    }
    EXPECT_EQ(rows(win->info2), (strings{"Main Screen.", "Clock.", "Calendar.", "Events.", "Settings."}));
    EXPECT_EQ(win->clocks->GetColumnHeading(0), "Your clocks.");
    EXPECT_EQ(rows(win->clocks), (strings{"Europe/Paris", "Asia/Tokyo"}));
    EXPECT_EQ(win->clocks->GetFocusedItem(), 0);
    EXPECT_TRUE(win->clocks->IsSelected(0));
    // Armed for the moment of the main tick's next pass (just after the turn of a second).
    EXPECT_TRUE(win->timer2.IsOneShot());
    // The range is one second wide, shifted by 20 ms: near 20 when a second is about to turn, near
    // 1020 when one has just begun.
    EXPECT_GE(win->timer2.GetInterval(), 20);
    EXPECT_LE(win->timer2.GetInterval(), 1020);
}

// Through the real timers, with the main tick running beside the Clock screen's own: the field
// follows the clock while the screen is shown.
TEST_F(clock_screen, the_current_time_changes_every_second_while_the_main_tick_runs) {
    open({"UTC"}, "UTC");
    // The real time replaces zone_time, which stays the same until a test assigns it and would
    // leave the field unchanged for the whole wait.
    win->read_zone_clock = platform::tz::now_in;
    win->start_tick_timer();
    // This arms a single shot, yet the loop waits for three changes, so the later ones depend on
    // the window's own timer handling going on from here.
    win->timer2.StartOnce(Mywin::next_tick_delay());
    ASSERT_TRUE(win->timepanel->IsShownOnScreen());
    for (int second = 0; second < 3; ++second) {
        SCOPED_TRACE(second);
        // Read afresh in each pass, so that every pass needs a further change and one early update
        // cannot satisfy all three.
        const wxString before = win->temptime->GetValue();
        EXPECT_TRUE(gui_test::pump_until([&] { return win->temptime->GetValue() != before; }))
            << "still " << before;
        EXPECT_TRUE(win->timer.IsRunning());
    }
}

TEST_F(clock_screen, the_field_shows_the_focused_clock_in_the_chosen_form) {
    open({"Europe/Paris", "Asia/Tokyo"});
    struct form {
        int format;
        bool seconds;
        platform::tz::local_time time;
        const char* text;
    };
    // In 12-hour form 14 becomes 14 - 12 = 2, padded to "02" with P.M., while hour 0 reads "12"
    // with A.M.; in 24-hour form hour 0 stays "00". Without seconds the last part is dropped, not
    // rounded: 14:05:09 gives "14:05".
    const form forms[] = {
        {24, true, at(14, 5, 9), "14:05:09"},      {24, false, at(14, 5, 9), "14:05"},
        {12, true, at(14, 5, 9), "02:05:09 P.M."}, {12, false, at(14, 5, 9), "02:05 P.M."},
        {12, false, at(9, 30, 0), "09:30 A.M."},   {12, true, at(0, 7, 3), "12:07:03 A.M."},
        {24, true, at(0, 7, 3), "00:07:03"},
    };
    for (const form& each : forms) {
        SCOPED_TRACE(each.text);
        persk::format = each.format;
        persk::show_seconds = each.seconds;
        zone_time = each.time;
        // Emptied for each row, so the comparison below proves that one call of handle_temptime
        // asks for one zone, that of focused row 0, and does not go through the whole list.
        zones_asked.clear();
        win->handle_temptime();
        EXPECT_EQ(win->temptime->GetValue().utf8_string(), each.text);
        EXPECT_EQ(zones_asked, strings{"Europe/Paris"});
    }
}

TEST_F(clock_screen, the_focused_row_decides_not_the_selected_one) {
    open({"Europe/Paris", "Asia/Tokyo", "America/Chicago"});
    win->clocks->Focus(2);
    EXPECT_TRUE(win->clocks->IsSelected(2));  // the selection goes with the focus
    // Drops the zones asked for while opening and moving the focus, leaving the one that
    // handle_temptime asks for.
    zones_asked.clear();
    win->handle_temptime();
    EXPECT_EQ(zones_asked, strings{"America/Chicago"});

    // Selecting a row shows that row's time at once.
    zones_asked.clear();
    // Set before the selection, because Select itself must write the field: no handle_temptime
    // call follows it here.
    zone_time = at(23, 59, 58);
    win->clocks->Select(1);
    EXPECT_EQ(zones_asked, strings{"Asia/Tokyo"});
    EXPECT_EQ(win->temptime->GetValue(), "23:59:58");
}

TEST_F(clock_screen, an_unknown_zone_or_no_focused_row_leaves_the_field_as_it_is) {
    open({"Nowhere/Atlantis", "Europe/Paris"});
    // A text that no clock could produce, so any write to the field would show.
    win->temptime->ChangeValue("before");
    win->handle_temptime();
    EXPECT_EQ(win->temptime->GetValue(), "before");

    // Emptying the settings alone leaves the old rows in the list; fill_clocks rebuilds it, and
    // with no rows there is no focused one. The zone lookup must then be skipped too, not just the
    // write.
    persk::clocks.clear();
    win->fill_clocks();
    zones_asked.clear();
    win->handle_temptime();
    EXPECT_TRUE(zones_asked.empty());
    EXPECT_EQ(win->temptime->GetValue(), "before");
}

TEST_F(clock_screen, the_field_is_rewritten_only_while_the_clock_screen_is_shown) {
    open({"Europe/Paris", "Asia/Tokyo"});
    zone_time = at(1, 2, 3);
    win->handle_temptime();
    EXPECT_EQ(win->temptime->GetValue(), "01:02:03");
    win->changescreen(persk::fake_event("Main Screen."));
    zone_time = at(4, 5, 6);
    // With the list cleared here, the check below shows that a tick on another screen does not
    // even look up the time.
    zones_asked.clear();
    win->handle_temptime();
    EXPECT_EQ(win->temptime->GetValue(), "01:02:03");
    EXPECT_TRUE(zones_asked.empty());
    win->changescreen(persk::fake_event("Clock."));
    win->handle_temptime();
    EXPECT_EQ(win->temptime->GetValue(), "04:05:06");
    // Hiding the window leaves the Clock panel the current screen, so a check of the chosen screen
    // alone would still write "07:08:09" here.
    win->Hide();
    zone_time = at(7, 8, 9);
    win->handle_temptime();
    EXPECT_EQ(win->temptime->GetValue(), "04:05:06");
}

// Out of sight, behind another screen or a sub-screen of its own, the current time is neither
// rewritten nor told to a screen reader; the moment the Clock screen shows again it reads the
// focused clock's time, before any event is handled that could bring the focus to it.
TEST_F(clock_screen, the_current_time_out_of_sight_is_not_rewritten_and_is_current_as_the_screen_shows_again) {
    open({"Europe/Paris", "Asia/Tokyo"});
    const struct {
        const char* way;
        int hour;
        const char* shown_again;
        std::function<void()> leave, come_back;
    } ways[] = {
        {"another screen shown", 1, "01:00:04", [&] { win->changescreen(persk::fake_event("Main Screen.")); },
         [&] { win->changescreen(persk::fake_event("Clock.")); }},
        {"the stopwatch shown", 2, "02:00:04", [&] { press(button(win->timepanel, "Stopwatch.")); },
         [&] { press(button(win->stopwatchpanel, "Close.")); }},
    };
    for (const auto& way : ways) {
        const int hour = way.hour;
        SCOPED_TRACE(way.way);
        zone_time = at(hour, 0, 0);
        win->handle_temptime();
        // The text on the screen and the field's value are read separately, since a field out of
        // sight may hold a newer value than it displays. They must agree before the test hides it.
        ASSERT_EQ(gui_test::screen_text(win->temptime), win->temptime->GetValue().utf8_string());
        const std::string before = gui_test::screen_text(win->temptime);

        way.leave();
        ASSERT_FALSE(win->temptime->IsShownOnScreen());
        {
            // The watch lives in its own block, so its counts cover the three hidden ticks and end
            // before come_back, which does write to the field.
            gui_test::field_watch watch(win->temptime);
            for (int second = 1; second <= 3; ++second) {
                zone_time = at(hour, 0, second);
                win->handle_temptime();
            }
            EXPECT_EQ(watch.writes(), 0);
            EXPECT_EQ(watch.text_changes(), 0);
        }
        EXPECT_EQ(gui_test::screen_text(win->temptime), before);

        zone_time = at(hour, 0, 4);
        zones_asked.clear();
        // No events are pumped between this call and the check, so the new text must be written
        // while the screen is being shown. For hour 1, the texts 01:00:01 to 01:00:03 are skipped
        // and 01:00:04 appears directly.
        way.come_back();
        EXPECT_EQ(gui_test::screen_text(win->temptime), way.shown_again);
        EXPECT_EQ(zones_asked, strings{"Europe/Paris"});  // the focused clock's
    }
}

TEST_F(clock_screen, delete_removes_the_focused_clock_and_never_the_last) {
    open({"Europe/Paris", "Asia/Tokyo", "America/Chicago"});
    win->clocks->Focus(1);
    focus(win->clocks);
    // Set before the key press: the delete refreshes the field for the newly focused row without
    // waiting for a tick.
    zone_time = at(8, 0, 0);
    key(WXK_DELETE);
    EXPECT_EQ(persk::clocks, (strings{"Europe/Paris", "America/Chicago"}));
    EXPECT_EQ(rows(win->clocks), persk::clocks);
    // The focus goes back to row 0 after a delete, not to the row that moved up into the gap, here
    // "America/Chicago" at index 1.
    EXPECT_EQ(win->clocks->GetFocusedItem(), 0);
    EXPECT_TRUE(win->clocks->IsSelected(0));
    EXPECT_EQ(win->temptime->GetValue(), "08:00:00");

    // The main clock's row goes like any other; the main clock stays.
    key(WXK_DELETE);
    EXPECT_EQ(persk::clocks, strings{"America/Chicago"});
    EXPECT_EQ(persk::main_clock, "Europe/Paris");
    // One clock is left, so this press must change neither the settings nor the list.
    key(WXK_DELETE);
    EXPECT_EQ(persk::clocks, strings{"America/Chicago"});
    EXPECT_EQ(rows(win->clocks), strings{"America/Chicago"});
}

TEST_F(clock_screen, two_equal_rows_leave_one_after_a_delete) {
    // Names may repeat, so a delete has to take out one entry and not every entry equal to it.
    open({"Asia/Tokyo", "Asia/Tokyo"});
    win->clocks->Focus(1);
    focus(win->clocks);
    key(WXK_DELETE);
    EXPECT_EQ(persk::clocks, strings{"Asia/Tokyo"});
    EXPECT_EQ(rows(win->clocks), strings{"Asia/Tokyo"});
}

TEST_F(clock_screen, with_one_clock_keys_do_nothing_but_tab_still_leaves_the_list) {
    open_with_menu({"Europe/Paris"});
    focus(win->clocks);
    // Delete, Applications and Enter act on the list when it has two clocks or more; Down and a
    // letter cover keys with no command of their own.
    for (int code : {int(WXK_DELETE), int(WXK_MENU), int(WXK_RETURN), int(WXK_DOWN), int('x')}) {
        SCOPED_TRACE(code);
        key(code);
        EXPECT_EQ(persk::clocks, strings{"Europe/Paris"});
        EXPECT_EQ(rows(win->clocks), strings{"Europe/Paris"});
        EXPECT_TRUE(has_focus(win->clocks));
    }
    EXPECT_TRUE(menus_shown.empty());
    activate(win->clocks, 0);  // a double click
    EXPECT_TRUE(menus_shown.empty());

    key(WXK_TAB);
    EXPECT_FALSE(has_focus(win->clocks));
    // The "Current time." label between the two takes no focus, so Tab from the list lands on the
    // field.
    EXPECT_TRUE(has_focus(win->temptime));
    focus(win->clocks);
    key(WXK_TAB, wxMOD_SHIFT);
    EXPECT_FALSE(has_focus(win->clocks));
}

TEST_F(clock_screen, the_applications_key_and_enter_open_the_clock_menu) {
    open_with_menu({"Europe/Paris", "Asia/Tokyo"});
    focus(win->clocks);
    key(WXK_MENU);  // the Applications key as GTK reports it
    ASSERT_EQ(menus_shown.size(), 1u);
    EXPECT_EQ(menus_shown[0], (strings{"Delete clock.", "Set as main clock."}));
    // `choice` is empty throughout this test, so every menu closes at once and just the count
    // grows.
    key(WXK_RETURN);
    EXPECT_EQ(menus_shown.size(), 2u);
    // The same key as Windows reports it.
    platform::list_event windows_key(platform::LIST_KEY_DOWN, win->clocks->GetId());
    windows_key.SetKey(395, wxMOD_NONE);
    // Handed straight to the handler, since the key press sent above arrives with the GTK code and
    // would not exercise this one.
    win->clockpress(windows_key);
    EXPECT_EQ(menus_shown.size(), 3u);
    // Arrows still move through the list.
    key(WXK_DOWN);
    // The handler must let keys it does not use go on to the list, or the focus would stay on row
    // 0.
    EXPECT_EQ(win->clocks->GetFocusedItem(), 1);
    EXPECT_EQ(persk::clocks, (strings{"Europe/Paris", "Asia/Tokyo"}));
}

TEST_F(clock_screen, the_menu_deletes_the_focused_clock_or_makes_it_the_main_clock) {
    open_with_menu({"Europe/Paris", "Asia/Tokyo", "America/Chicago"});
    win->clocks->Focus(2);  // row 0 stays the selected one
    // A marker text: making a clock the main one must not rewrite the field.
    win->temptime->ChangeValue("shown");
    choice = "Set as main clock.";
    activate(win->clocks, 2);
    EXPECT_EQ(persk::main_clock, "America/Chicago");
    EXPECT_EQ(rows(win->clocks), (strings{"Europe/Paris", "Asia/Tokyo", "America/Chicago"}));
    EXPECT_EQ(win->clocks->GetFocusedItem(), 2);
    EXPECT_EQ(win->temptime->GetValue(), "shown");

    // Copied after the first menu has made the ids, to be compared once a second menu has been
    // built.
    const std::optional<int> first_ids[] = {win->c1, win->c2};
    choice = "Delete clock.";
    activate(win->clocks, 2);
    EXPECT_EQ(persk::clocks, (strings{"Europe/Paris", "Asia/Tokyo"}));
    EXPECT_EQ(rows(win->clocks), persk::clocks);
    EXPECT_EQ(win->clocks->GetFocusedItem(), 0);
    EXPECT_TRUE(win->clocks->IsSelected(0));
    // Deleting the main clock's row leaves it the main clock.
    EXPECT_EQ(persk::main_clock, "America/Chicago");
    // The commands are made once and kept.
    EXPECT_EQ(win->c1, first_ids[0]);
    EXPECT_EQ(win->c2, first_ids[1]);
    EXPECT_NE(win->c1, win->c2);

    // A menu closed without a choice changes nothing.
    choice.clear();
    activate(win->clocks, 0);
    // The three are the menu that set the main clock, the one that deleted a row and this one.
    EXPECT_EQ(menus_shown.size(), 3u);
    EXPECT_EQ(persk::clocks, (strings{"Europe/Paris", "Asia/Tokyo"}));
}

TEST_F(clock_screen, a_command_from_elsewhere_does_nothing) {
    open_with_menu({"Europe/Paris", "Asia/Tokyo"});
    activate(win->clocks, 0);  // makes the commands
    ASSERT_TRUE(win->c1);
    wxMenu other;
    // The same id in a foreign menu: the window has to compare the menu behind the command,
    // because the id alone would match.
    other.Append(*win->c1, "Something else.");
    wxCommandEvent command(wxEVT_MENU, *win->c1);
    command.SetEventObject(&other);
    win->ProcessWindowEvent(command);
    EXPECT_EQ(persk::clocks, (strings{"Europe/Paris", "Asia/Tokyo"}));
    EXPECT_EQ(persk::main_clock, "Europe/Paris");
}

TEST_F(clock_screen, the_time_field_refuses_typing_while_focused) {
    open({"Europe/Paris", "Asia/Tokyo"});
    win->handle_temptime();
    focus(win->temptime);
    EXPECT_FALSE(win->temptime->IsEditable());
    // One key that would insert and one that would erase; the field must still hold the time
    // written before it took the focus.
    key('a');
    key(WXK_BACK);
    EXPECT_EQ(win->temptime->GetValue(), "14:05:09");
    // The tick still writes while it is read-only.
    zone_time = at(14, 5, 10);
    win->handle_temptime();
    EXPECT_EQ(win->temptime->GetValue(), "14:05:10");
    // The read-only state is tied to the focus, so moving to the list makes the field editable
    // again.
    focus(win->clocks);
    EXPECT_TRUE(win->temptime->IsEditable());
}

TEST_F(clock_screen, the_screen_list_switches_screens) {
    open({"Europe/Paris", "Asia/Tokyo"});
    EXPECT_TRUE(win->timepanel->IsShown());
    // Row 1 is deselected first so that the next call really selects it again, instead of finding
    // it already selected.
    win->info2->Select(1, false);
    win->info2->Select(1);  // the screen shown: nothing changes
    EXPECT_TRUE(win->timepanel->IsShown());
    EXPECT_EQ(persk::which, "Clock.");
    win->info2->Select(3);
    EXPECT_EQ(persk::which, "Events.");
    EXPECT_FALSE(win->timepanel->IsShown());
    EXPECT_TRUE(win->eventspanel->IsShown());
}

TEST_F(clock_screen, a_switch_to_another_screen_closes_an_open_clock_sub_screen) {
    open({"Europe/Paris", "Asia/Tokyo"});
    press(button(win->timepanel, "Stopwatch."));
    ASSERT_NE(win->stopwatchpanel, nullptr);
    // Kept because the window sets its own pointer to null on closing. The IsShown check at the
    // end goes through this copy, so it relies on the panel object still existing right after the
    // switch.
    wxPanel* stopwatch = win->stopwatchpanel;
    // Alt+2 names the screen already shown: the stopwatch stays.
    win->changescreen(persk::fake_event("Clock."));
    EXPECT_EQ(win->stopwatchpanel, stopwatch);
    win->changescreen(persk::fake_event("Main Screen."));
    EXPECT_EQ(win->stopwatchpanel, nullptr);
    EXPECT_FALSE(stopwatch->IsShown());
    EXPECT_TRUE(win->mainpanel->IsShown());
}

}  // namespace
