// The Main Screen: its fields, read-only while focused, Resync and Hide Window.
#include <wx/stattext.h>
#include <wx/uiaction.h>

#include "gui/support/window_fixture.hpp"
#include "program/workers.hpp"

namespace {

using gui_test::window_fixture;

// Drives the Main Screen of a real window. Tests show the screen, move the keyboard focus or call
// a button's handler directly, run tick_pass by hand where the clock or a sync matters, then read
// back the fields and the shared persk state. Focus changes come through the toolkit's events, so
// tests pump until they take effect.
class main_screen : public window_fixture {
protected:
    // Waits for the focus to reach info1, so that the screen's own focus move is over before a
    // test sends the focus elsewhere.
    void show_main() {
        window->changescreen(persk::fake_event("Main Screen."));
        window->Raise();
        gui_test::pump_until([&] { return wxWindow::FindFocus() == window->info1; });
    }
    // Simulated keys go to whichever window has the keyboard, so the focus must have arrived
    // before a test types.
    void focus(wxWindow* field) {
        field->SetFocus();
        ASSERT_TRUE(gui_test::pump_until([&] { return wxWindow::FindFocus() == field; }));
    }
};

TEST_F(main_screen, the_fields_carry_their_names_and_start_empty_and_editable) {
    struct field {
        wxTextCtrl* control;
        const char* name;
    };
    for (const field& each : {field{window->clock, "Time."}, field{window->date, "Date."},
                              field{window->status, "Status."}}) {
        // The same checks run for three fields; the trace tells which one failed.
        SCOPED_TRACE(each.name);
        EXPECT_EQ(each.control->GetName(), each.name);
        EXPECT_TRUE(each.control->IsEmpty());
        EXPECT_TRUE(each.control->IsEditable());
        EXPECT_FALSE(each.control->IsMultiLine());
    }
    EXPECT_EQ(window->GetName(), "Merivane.");
    EXPECT_EQ(window->GetTitle(), "Merivane Version 3.2.2. By Tolbrek.");
    EXPECT_EQ(window->GetParent(), nullptr);
}

TEST_F(main_screen, a_focused_field_refuses_typing_yet_shows_what_the_tick_writes) {
    show_main();
    focus(window->clock);
    // Waited for separately: the field may turn read-only only after the toolkit reports the
    // focus.
    EXPECT_TRUE(gui_test::pump_until([&] { return !window->clock->IsEditable(); }));
    EXPECT_TRUE(window->date->IsEditable());
    window->tick_pass();
    const wxString first = window->clock->GetValue();
    EXPECT_EQ(first, "10:00:30");
    wxUIActionSimulator keys;
    keys.Text("99");
    // Nothing is expected to change, so there is no condition to wait for; a fixed time lets the
    // keys arrive.
    gui_test::pump(150);
    EXPECT_EQ(window->clock->GetValue(), first);  // the typing did not reach it
    // One second on, so the new text proves that a read-only field still takes the tick's writes.
    set_time(gui_test::reading(2024, 3, 1, 10, 0, 31));
    window->tick_pass();
    EXPECT_EQ(window->clock->GetValue(), "10:00:31");

    focus(window->date);  // the focus leaves Time.: editable again
    EXPECT_TRUE(gui_test::pump_until([&] { return window->clock->IsEditable(); }));
    EXPECT_TRUE(gui_test::pump_until([&] { return !window->date->IsEditable(); }));
    focus(window->status);
    EXPECT_TRUE(gui_test::pump_until([&] { return window->date->IsEditable(); }));
    EXPECT_TRUE(gui_test::pump_until([&] { return !window->status->IsEditable(); }));
}

TEST_F(main_screen, resync_clears_the_sync_times_and_moves_the_focus_to_status) {
    show_main();
    // Half an hour ahead, so each stage shows: 1800 ahead here, 0 after the resync, 3600 ahead
    // once the tick has started a sync.
    persk::sync_time = epoch_now + 1800;
    persk::lms = "2024-03-01T09:00:00.000000Z";
    int syncs = 0;
    window->sync_work = [&] { ++syncs; };
    wxCommandEvent press(wxEVT_BUTTON);
    window->resync(press);
    window->resync(press);  // twice before the tick: as once
    EXPECT_EQ(persk::sync_time, 0);
    EXPECT_FALSE(persk::lms.has_value());
    ASSERT_TRUE(gui_test::pump_until([&] { return wxWindow::FindFocus() == window->status; }));
    EXPECT_TRUE(gui_test::pump_until([&] { return !window->status->IsEditable(); }));
    window->tick_pass();
    // The count is a plain int raised by the sync's work, so the workers must end before it is
    // read.
    program::workers::join_all();
    EXPECT_EQ(syncs, 1);
    EXPECT_EQ(persk::sync_time, epoch_now + 3600);
}

TEST_F(main_screen, hide_window_hides_on_any_screen_and_the_tick_goes_on) {
    window->changescreen(persk::fake_event("Calendar."));
    wxCommandEvent press(wxEVT_BUTTON);
    window->hidew(press);
    EXPECT_FALSE(window->IsShown());
    EXPECT_EQ(persk::which, "Calendar.");
    int syncs = 0;
    window->sync_work = [&] { ++syncs; };
    window->tick_pass();  // sync_time is 0: the pass starts a sync, hidden as the window is
    program::workers::join_all();
    EXPECT_EQ(syncs, 1);
    // The Main Screen's time, not worked out while hidden, is current as it shows again.
    window->changescreen(persk::fake_event("Main Screen."));
    window->Show();
    EXPECT_EQ(window->clock->GetValue(), "10:00:30");
}

TEST_F(main_screen, the_buttons_are_made_in_order_after_the_fields) {
    std::vector<wxString> order;
    for (wxWindow* child : window->mainpanel->GetChildren()) {
        // Static labels are skipped, so the positions below count only the fields and buttons.
        if (dynamic_cast<wxStaticText*>(child)) continue;
        order.push_back(child->GetName() + "|" + child->GetLabel());
    }
    // Stops the test here on a wrong count, as the indexing below would otherwise run past the
    // end.
    ASSERT_EQ(order.size(), 7u);
    // Each entry is name, bar, label: fields are matched by the name before the bar, buttons by
    // the label after it.
    EXPECT_TRUE(order[0].StartsWith("Screen Selection.|"));
    EXPECT_TRUE(order[1].StartsWith("Time.|"));
    EXPECT_TRUE(order[2].StartsWith("Date.|"));
    EXPECT_TRUE(order[3].StartsWith("Status.|"));
    EXPECT_TRUE(order[4].EndsWith("|Resync."));
    EXPECT_TRUE(order[5].EndsWith("|Hide Window."));
    EXPECT_TRUE(order[6].EndsWith("|Exit!"));
}

}  // namespace
