// The list class: wxListCtrl's report behaviour on a list that screen readers can read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <wx/button.h>
#include <wx/frame.h>
#include <wx/listbase.h>
#include <wx/sizer.h>
#include <wx/uiaction.h>

#include "gui/support/pump.hpp"
#include "platform/ui_list.hpp"

namespace {

// Checks what the list does with rows, focus, selection and events, both when called from code and
// when driven by simulated keys and clicks. Each test starts with a fresh frame holding one list
// of five rows, numbered 0 to 4. The bound handlers copy the text of each event's row into
// vectors, so a test compares what was reported, and in what order, with what the list now says of
// itself. Tests that simulate input call show_and_focus() first, then pump events until the effect
// arrives; the others call the list directly and read the result at once.
struct list_fixture : ::testing::Test {
    wxFrame* frame = nullptr;
    platform::report_list* list = nullptr;
    // The texts of the rows reported, oldest first. SetUp() binds no handler that fills keys; the
    // key test binds its own.
    std::vector<std::string> selected, activated, keys, menus;

    void SetUp() override {
        frame = new wxFrame(nullptr, wxID_ANY, "lists");
        list = new platform::report_list(frame, wxID_ANY, 0, "Screen Selection.");
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(list, 1, wxEXPAND);
        frame->SetSizer(sizer);
        list->InsertColumn(0, "Screen Selection.");
        for (const char* row : {"Main Screen.", "Clock.", "Calendar.", "Events.", "Settings."}) {
            list->InsertItem(list->GetItemCount(), row);
        }
        // Bound after the rows are in, so nothing raised while filling could be recorded. The text
        // is copied when the event arrives, so a record outlives a later change of the rows.
        list->Bind(platform::LIST_ROW_SELECTED,
                   [this](platform::list_event& e) { selected.push_back(e.GetText().utf8_string()); });
        list->Bind(platform::LIST_ROW_ACTIVATED,
                   [this](platform::list_event& e) { activated.push_back(e.GetText().utf8_string()); });
        list->Bind(platform::LIST_CONTEXT_MENU,
                   [this](platform::list_event& e) { menus.push_back(e.GetText().utf8_string()); });
    }
    void TearDown() override {
        // Destroy() on a frame only queues it for deletion; running the event loop lets that
        // happen before the next test builds its own.
        frame->Destroy();
        gui_test::pump(20);
    }
    // Simulated keys go to whichever window holds the keyboard, so the frame must be up and the
    // list focused before any is sent. The last pump lets events that follow the focus change
    // arrive before the test starts.
    void show_and_focus() {
        frame->SetSize(400, 300);
        frame->Show();
        frame->Raise();
        list->SetFocus();
        gui_test::pump_until([&] { return wxWindow::FindFocus() == list || list->HasFocus(); });
        gui_test::pump(100);
    }
};

TEST_F(list_fixture, rows_heading_and_texts_read_back) {
    EXPECT_EQ(list->GetItemCount(), 5);
    EXPECT_EQ(list->GetItemText(2), "Calendar.");
    EXPECT_EQ(list->GetColumnHeading(0), "Screen Selection.");
    EXPECT_EQ(list->GetName(), "Screen Selection.");
    EXPECT_EQ(list->FindItem(0, "Events."), 3);
    // Only rows 0 to 4 exist: a row past the end reads as empty text.
    EXPECT_EQ(list->GetItemText(7), "");
    // The rows below move up by one, so "Clock." goes from row 1 to row 0.
    list->DeleteItem(0);
    EXPECT_EQ(list->GetItemText(0), "Clock.");
    // Takes the columns away as well as the rows, so a list cleared this way needs a column again
    // before it is refilled.
    list->ClearAll();
    EXPECT_EQ(list->GetItemCount(), 0);
    EXPECT_EQ(list->GetColumnCount(), 0u);
}

// The frame is never shown here, so the list starts with no focused row. Focus() moves focus and
// selection silently; Select() raises the event, once for a row until another row is reported or
// the row is deselected.
TEST_F(list_fixture, focus_carries_the_one_selected_row_and_select_reports_it) {
    EXPECT_EQ(list->GetFocusedItem(), -1);
    EXPECT_EQ(list->GetSelectedItemCount(), 0);
    list->Focus(2);
    EXPECT_EQ(list->GetFocusedItem(), 2);
    EXPECT_TRUE(list->IsSelected(2));  // the focused row is the selected one
    EXPECT_TRUE(selected.empty());     // but only Select() reports it
    list->Select(2);
    ASSERT_EQ(selected, std::vector<std::string>{"Calendar."});
    list->Select(2);  // already reported: no new event, as wxListCtrl
    EXPECT_EQ(selected.size(), 1u);
    list->Focus(4);
    EXPECT_EQ(list->GetSelectedItemCount(), 1);
    EXPECT_TRUE(list->IsSelected(4));
    EXPECT_FALSE(list->IsSelected(2));
    list->Select(4);
    EXPECT_EQ(list->GetFirstSelected(), 4);
    // The search goes on after row 4, and with a single selected row it finds none.
    EXPECT_EQ(list->GetNextSelected(4), -1);
    EXPECT_EQ(selected, (std::vector<std::string>{"Calendar.", "Settings."}));
    list->Select(4, false);  // the focused row stays selected, but is reported again when selected
    EXPECT_TRUE(list->IsSelected(4));
    list->Select(4);
    EXPECT_EQ(selected, (std::vector<std::string>{"Calendar.", "Settings.", "Settings."}));
    list->Select(1);  // selecting another row moves the focus there
    EXPECT_EQ(list->GetFocusedItem(), 1);
    EXPECT_EQ(list->GetSelectedItemCount(), 1);
    EXPECT_EQ(selected, (std::vector<std::string>{"Calendar.", "Settings.", "Settings.", "Clock."}));
}

// Which row takes the focus after the deletion is left open: the test accepts a neighbour or none
// (-1), but selection must agree with it, one selected row or zero.
TEST_F(list_fixture, deleting_the_focused_row_leaves_no_row_selected_but_a_focused_one) {
    list->Focus(2);
    list->Select(2);
    list->DeleteItem(2);
    const long focused = list->GetFocusedItem();
    EXPECT_EQ(list->GetSelectedItemCount(), focused >= 0 ? 1 : 0);
    if (focused >= 0) {
        EXPECT_TRUE(list->IsSelected(focused));
        list->Select(focused);  // a row not reported yet: reported now
        // Only the last record is compared, since "Calendar." from the first Select() is still in
        // front of it.
        EXPECT_EQ(selected.back(), list->GetItemText(focused).utf8_string());
    }
    list->DeleteAllItems();
    EXPECT_EQ(list->GetFocusedItem(), -1);
    EXPECT_EQ(list->GetSelectedItemCount(), 0);
}

TEST_F(list_fixture, all_rows_replaced_in_one_step_leave_no_focus_and_report_a_changed_row_again) {
    list->Focus(2);
    list->Select(2);
    ASSERT_EQ(selected, std::vector<std::string>{"Calendar."});
    // "Calendar." stays at row 2 while the rows after it change, which sets up the silent
    // Select(2) below.
    list->ReplaceAllItems({"Main Screen.", "Clock.", "Calendar.", "Alarms.", "Timers.", "Notes."});
    EXPECT_EQ(list->GetItemCount(), 6);
    EXPECT_EQ(list->GetItemText(5), "Notes.");
    EXPECT_EQ(list->ItemTexts().back(), "Notes.");
    EXPECT_EQ(list->GetFocusedItem(), -1);
    EXPECT_EQ(list->GetSelectedItemCount(), 0);
    // The row reported before is still there with its text: selecting it again reports nothing.
    list->Focus(2);
    list->Select(2);
    EXPECT_EQ(selected.size(), 1u);
    EXPECT_EQ(list->GetSelectedItemCount(), 1);
    // Another text in its place is another row: it is reported.
    list->ReplaceAllItems({"one", "two", "three"});
    // Row 2 was last reported as "Calendar." and now reads "three": same number, other text, so
    // one more event.
    list->Focus(2);
    list->Select(2);
    EXPECT_EQ(selected, (std::vector<std::string>{"Calendar.", "three"}));
    EXPECT_EQ(list->FindItem(0, "two"), 1);
    // An empty vector is a valid refill and leaves an empty list without focus.
    list->ReplaceAllItems({});
    EXPECT_EQ(list->GetItemCount(), 0);
    EXPECT_EQ(list->GetFocusedItem(), -1);
}

// Every key a list takes, from row 2 focused and selected: the focused row is the one selected
// row afterwards, and the selection event names it exactly when it moved.
struct key_case {
    const char* name;
    int key;
    // wxMOD_ flags, joined with | for a key pressed with several of them.
    int modifiers;
    // With five rows and a start at row 2, Down gives 3, Home 0 and End 4. A 2 here means that the
    // key must change nothing and raise no event.
    long focused_after;
};

const key_case list_keys[] = {
    {"Down", WXK_DOWN, wxMOD_NONE, 3},
    {"Up", WXK_UP, wxMOD_NONE, 1},
    {"Ctrl+Down", WXK_DOWN, wxMOD_CONTROL, 3},
    {"Ctrl+Up", WXK_UP, wxMOD_CONTROL, 1},
    {"Shift+Down", WXK_DOWN, wxMOD_SHIFT, 3},
    {"Shift+Up", WXK_UP, wxMOD_SHIFT, 1},
    {"Ctrl+Home", WXK_HOME, wxMOD_CONTROL, 0},
    {"Ctrl+End", WXK_END, wxMOD_CONTROL, 4},
    {"Shift+Home", WXK_HOME, wxMOD_SHIFT, 0},
    {"Shift+End", WXK_END, wxMOD_SHIFT, 4},
    {"Ctrl+Shift+End", WXK_END, wxMOD_CONTROL | wxMOD_SHIFT, 4},
    {"Ctrl+A", 'A', wxMOD_CONTROL, 2},
    {"Ctrl+Shift+A", 'A', wxMOD_CONTROL | wxMOD_SHIFT, 2},
    {"Ctrl+Space", WXK_SPACE, wxMOD_CONTROL, 2},
    {"Space", WXK_SPACE, wxMOD_NONE, 2},
    {"Shift+Space", WXK_SPACE, wxMOD_SHIFT, 2},
};

TEST_F(list_fixture, every_key_leaves_the_focused_row_the_one_selected_row) {
    show_and_focus();
    wxUIActionSimulator sim;
    for (const key_case& key : list_keys) {
        SCOPED_TRACE(key.name);
        list->Focus(2);
        list->Select(2);
        gui_test::pump(30);
        // Returning to row 2 from the previous key's row reports "Calendar."; that is dropped so
        // that only the key's own event is counted.
        selected.clear();
        sim.Char(key.key, key.modifiers);
        // Waiting for row 2 would succeed at once and prove nothing, so unmoved cases rely on the
        // fixed pump below.
        if (key.focused_after != 2) {
            ASSERT_TRUE(gui_test::pump_until([&] { return list->GetFocusedItem() == key.focused_after; }));
        }
        gui_test::pump(150);  // time for a key that should change nothing to change something
        EXPECT_EQ(list->GetFocusedItem(), key.focused_after);
        EXPECT_EQ(list->GetSelectedItemCount(), 1);
        EXPECT_TRUE(list->IsSelected(key.focused_after));
        const std::vector<std::string> expected =
            key.focused_after == 2 ? std::vector<std::string>{}
                                   : std::vector<std::string>{list->GetItemText(key.focused_after).utf8_string()};
        EXPECT_EQ(selected, expected);
    }
}

TEST_F(list_fixture, ctrl_and_shift_clicks_leave_the_clicked_row_the_one_selected_row) {
    show_and_focus();
    wxUIActionSimulator sim;
    struct click_case {
        const char* name;
        // The key held down during the click, or 0 for a plain click.
        int modifier_key;
        long row;
    };
    for (const click_case& click : {click_case{"Ctrl+click on another row", WXK_CONTROL, 4},
                                    click_case{"Ctrl+click on the selected row", WXK_CONTROL, 2},
                                    click_case{"Shift+click", WXK_SHIFT, 0}, click_case{"click", 0, 3}}) {
        SCOPED_TRACE(click.name);
        list->Focus(2);
        list->Select(2);
        gui_test::pump(30);
        selected.clear();
        // GetItemRect() takes an item, not a row number, hence RowToItem(). An empty rectangle
        // would leave nowhere to click.
        const wxRect rect = list->GetItemRect(list->RowToItem(static_cast<int>(click.row)));
        ASSERT_FALSE(rect.IsEmpty());
        // The simulator works in screen coordinates. The point lies 10 pixels into the row and
        // halfway down it: for a row 24 high, 12 below its top.
        sim.MouseMove(list->ClientToScreen(rect.GetPosition() + wxPoint(10, rect.height / 2)));
        gui_test::pump(30);
        if (click.modifier_key) sim.KeyDown(click.modifier_key);
        sim.MouseClick();
        // Released before any assertion can leave the test, so that the key does not stay held for
        // later input.
        if (click.modifier_key) sim.KeyUp(click.modifier_key);
        if (click.row != 2) {
            ASSERT_TRUE(gui_test::pump_until([&] { return list->GetFocusedItem() == click.row; }));
        }
        gui_test::pump(150);
        EXPECT_EQ(list->GetFocusedItem(), click.row);
        EXPECT_EQ(list->GetSelectedItemCount(), 1);
        EXPECT_TRUE(list->IsSelected(click.row));
        EXPECT_EQ(selected.size(), click.row == 2 ? 0u : 1u);
    }
}

TEST_F(list_fixture, a_list_without_a_focused_row_that_takes_the_keyboard_reports_nothing_until_selected) {
    show_and_focus();  // GTK puts its cursor on the first row
    ASSERT_TRUE(gui_test::pump_until([&] { return list->GetFocusedItem() >= 0; }));
    EXPECT_EQ(list->GetSelectedItemCount(), 1);
    EXPECT_TRUE(list->IsSelected(list->GetFocusedItem()));
    EXPECT_TRUE(selected.empty());
    list->Focus(0);
    // Row 0 may already be focused and selected by GTK, but it has not been reported, so this
    // still raises the event.
    list->Select(0);  // the builder's choice is reported as usual
    EXPECT_EQ(selected, std::vector<std::string>{"Main Screen."});
}

// wxWidgets runs the handler bound last first, so this one precedes the recorder. Selecting
// "Clock." refills the list and selects "two", whose nested event is recorded in full before the
// outer one goes on to the recorder: hence "two", then "Clock.". The outer event still gives its
// text although that row is gone.
TEST_F(list_fixture, a_handler_may_refill_the_list_it_was_raised_by) {
    list->Bind(platform::LIST_ROW_SELECTED, [this](platform::list_event& e) {
        e.Skip();  // the recorder runs too, after this handler
        // Also ends the recursion: the nested event for "two" returns here.
        if (e.GetText() != "Clock.") return;
        list->DeleteAllItems();
        for (const char* row : {"one", "two", "three"}) list->InsertItem(list->GetItemCount(), row);
        list->Focus(1);
        list->Select(1);
    });
    list->Select(1);
    EXPECT_EQ(list->GetItemCount(), 3);
    EXPECT_EQ(list->GetFocusedItem(), 1);
    EXPECT_TRUE(list->IsSelected(1));
    EXPECT_EQ(selected, (std::vector<std::string>{"two", "Clock."}));
}

TEST_F(list_fixture, arrow_keys_move_focus_and_selection_and_raise_the_event) {
    list->Focus(0);
    list->Select(0);
    show_and_focus();
    selected.clear();
    wxUIActionSimulator sim;
    sim.Char(WXK_DOWN);
    gui_test::pump_until([&] { return !selected.empty(); });
    EXPECT_EQ(list->GetFocusedItem(), 1);
    EXPECT_TRUE(list->IsSelected(1));
    EXPECT_FALSE(list->IsSelected(0));
    EXPECT_EQ(selected, std::vector<std::string>{"Clock."});
}

TEST_F(list_fixture, shift_tab_leaves_the_list_for_the_control_before_it_and_never_stops_on_the_heading) {
    auto* before = new wxButton(frame, wxID_ANY, "before");
    // The button is created after the list and would follow it in tab order; this puts it in
    // front. The sizer call below only places it on screen.
    before->MoveBeforeInTabOrder(list);
    frame->GetSizer()->Prepend(before, 0, wxEXPAND);
    list->Focus(0);
    list->Select(0);
    show_and_focus();
    wxUIActionSimulator sim;
    // A single press must reach the button, and a single Tab must come back; a heading that took
    // the focus would use up one of them.
    sim.Char(WXK_TAB, wxMOD_SHIFT);
    EXPECT_TRUE(gui_test::pump_until([&] { return wxWindow::FindFocus() == before; }));
    sim.Char(WXK_TAB);
    EXPECT_TRUE(gui_test::pump_until([&] { return wxWindow::FindFocus() == list; }));
}

TEST_F(list_fixture, enter_activates_and_the_menu_key_asks_for_the_menu) {
    list->Focus(3);
    list->Select(3);
    show_and_focus();
    wxUIActionSimulator sim;
    sim.Char(WXK_RETURN);
    gui_test::pump_until([&] { return !activated.empty(); });
    EXPECT_EQ(activated, std::vector<std::string>{"Events."});
    // Shift+F10 is the keyboard's other way to ask for a context menu, and the event names the
    // focused row.
    sim.Char(WXK_F10, wxMOD_SHIFT);
    gui_test::pump_until([&] { return !menus.empty(); });
    EXPECT_EQ(menus, std::vector<std::string>{"Events."});
}

TEST_F(list_fixture, a_handled_key_does_not_reach_the_list_and_a_skipped_one_does) {
    list->Focus(0);
    list->Select(0);
    show_and_focus();
    // An event left unskipped counts as handled and stops there; Skip() passes the key on to the
    // list, which is how End still moves the focus to row 4.
    list->Bind(platform::LIST_KEY_DOWN, [this](platform::list_event& e) {
        keys.push_back(e.GetText().utf8_string() + ":" + std::to_string(e.GetKeyCode()));
        if (e.GetKeyCode() != WXK_DOWN) e.Skip();  // swallow the down arrow only
    });
    wxUIActionSimulator sim;
    sim.Char(WXK_DOWN);
    gui_test::pump_until([&] { return !keys.empty(); });
    // Gives the list time to move if the key had reached it after all, so that the unchanged focus
    // means something.
    gui_test::pump(100);
    EXPECT_EQ(list->GetFocusedItem(), 0);  // the list never saw it
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0], "Main Screen.:" + std::to_string(WXK_DOWN));
    sim.Char(WXK_END);
    gui_test::pump_until([&] { return list->GetFocusedItem() == 4; });
    EXPECT_EQ(list->GetFocusedItem(), 4);
}

}  // namespace
