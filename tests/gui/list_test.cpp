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

struct list_fixture : ::testing::Test {
    wxFrame* frame = nullptr;
    platform::report_list* list = nullptr;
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
        list->Bind(platform::LIST_ROW_SELECTED,
                   [this](platform::list_event& e) { selected.push_back(e.GetText().utf8_string()); });
        list->Bind(platform::LIST_ROW_ACTIVATED,
                   [this](platform::list_event& e) { activated.push_back(e.GetText().utf8_string()); });
        list->Bind(platform::LIST_CONTEXT_MENU,
                   [this](platform::list_event& e) { menus.push_back(e.GetText().utf8_string()); });
    }
    void TearDown() override {
        frame->Destroy();
        gui_test::pump(20);
    }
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
    EXPECT_EQ(list->GetItemText(7), "");
    list->DeleteItem(0);
    EXPECT_EQ(list->GetItemText(0), "Clock.");
    list->ClearAll();
    EXPECT_EQ(list->GetItemCount(), 0);
    EXPECT_EQ(list->GetColumnCount(), 0u);
}

TEST_F(list_fixture, focus_and_selection_are_separate_and_code_selection_raises_the_event) {
    EXPECT_EQ(list->GetFocusedItem(), -1);
    list->Focus(2);
    EXPECT_EQ(list->GetFocusedItem(), 2);
    EXPECT_FALSE(list->IsSelected(2));  // focusing selects nothing
    EXPECT_TRUE(selected.empty());
    list->Select(2);
    EXPECT_TRUE(list->IsSelected(2));
    ASSERT_EQ(selected, std::vector<std::string>{"Calendar."});
    list->Select(2);  // already selected: no new event, as wxListCtrl
    EXPECT_EQ(selected.size(), 1u);
    list->Focus(4);
    EXPECT_EQ(list->GetFocusedItem(), 4);
    EXPECT_TRUE(list->IsSelected(2));  // focusing another row leaves the selection
    list->Select(4);  // one selected row: the new one replaces the earlier one
    EXPECT_FALSE(list->IsSelected(2));
    EXPECT_TRUE(list->IsSelected(4));
    EXPECT_EQ(list->GetSelectedItemCount(), 1);
    EXPECT_EQ(list->GetFirstSelected(), 4);
    EXPECT_EQ(list->GetNextSelected(4), -1);
    EXPECT_EQ(list->GetFocusedItem(), 4);
    EXPECT_EQ(selected, (std::vector<std::string>{"Calendar.", "Settings."}));
    list->Select(4, false);
    EXPECT_FALSE(list->IsSelected(4));
    EXPECT_EQ(list->GetFirstSelected(), -1);
    list->Select(2);
    EXPECT_EQ(selected.size(), 3u);
    EXPECT_EQ(list->GetFocusedItem(), 4);
}

TEST_F(list_fixture, the_keyboard_cannot_select_a_second_row) {
    list->Focus(1);
    list->Select(1);
    show_and_focus();
    selected.clear();
    wxUIActionSimulator sim;
    sim.Char(WXK_DOWN, wxMOD_SHIFT);  // would extend a selection of several rows
    ASSERT_TRUE(gui_test::pump_until([&] { return list->GetFocusedItem() == 2; }));
    EXPECT_EQ(list->GetSelectedItemCount(), 1);
    EXPECT_TRUE(list->IsSelected(2));
    sim.Char(WXK_DOWN, wxMOD_CONTROL);  // moves the focus alone
    ASSERT_TRUE(gui_test::pump_until([&] { return list->GetFocusedItem() == 3; }));
    sim.Char(WXK_SPACE, wxMOD_CONTROL);  // would add the focused row to the selection
    ASSERT_TRUE(gui_test::pump_until([&] { return list->IsSelected(3); }));
    EXPECT_EQ(list->GetSelectedItemCount(), 1);
    EXPECT_EQ(selected, (std::vector<std::string>{"Calendar.", "Events."}));
}

TEST_F(list_fixture, a_handler_may_refill_the_list_it_was_raised_by) {
    list->Bind(platform::LIST_ROW_SELECTED, [this](platform::list_event& e) {
        e.Skip();  // the recorder runs too, after this handler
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
    before->MoveBeforeInTabOrder(list);
    frame->GetSizer()->Prepend(before, 0, wxEXPAND);
    list->Focus(0);
    list->Select(0);
    show_and_focus();
    wxUIActionSimulator sim;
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
    sim.Char(WXK_F10, wxMOD_SHIFT);
    gui_test::pump_until([&] { return !menus.empty(); });
    EXPECT_EQ(menus, std::vector<std::string>{"Events."});
}

TEST_F(list_fixture, a_handled_key_does_not_reach_the_list_and_a_skipped_one_does) {
    list->Focus(0);
    list->Select(0);
    show_and_focus();
    list->Bind(platform::LIST_KEY_DOWN, [this](platform::list_event& e) {
        keys.push_back(e.GetText().utf8_string() + ":" + std::to_string(e.GetKeyCode()));
        if (e.GetKeyCode() != WXK_DOWN) e.Skip();  // swallow the down arrow only
    });
    wxUIActionSimulator sim;
    sim.Char(WXK_DOWN);
    gui_test::pump_until([&] { return !keys.empty(); });
    gui_test::pump(100);
    EXPECT_EQ(list->GetFocusedItem(), 0);  // the list never saw it
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0], "Main Screen.:" + std::to_string(WXK_DOWN));
    sim.Char(WXK_END);
    gui_test::pump_until([&] { return list->GetFocusedItem() == 4; });
    EXPECT_EQ(list->GetFocusedItem(), 4);
}

}  // namespace
