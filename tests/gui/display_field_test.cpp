// Display fields: what the program writes into them, and how the keyboard meets them.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include <wx/button.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include "gui/field_watch.hpp"
#include "gui/support/pump.hpp"
#include "platform/display_field.hpp"

namespace {

struct display_field : ::testing::Test {
    wxFrame* frame = nullptr;
    wxButton* above = nullptr;
    wxTextCtrl* field = nullptr;
    wxButton* below = nullptr;
    int text_events = 0;

    void SetUp() override {
        frame = new wxFrame(nullptr, wxID_ANY, "fields");
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        above = new wxButton(frame, wxID_ANY, "above");
        field = new wxTextCtrl(frame, wxID_ANY);
        below = new wxButton(frame, wxID_ANY, "below");
        for (wxWindow* each : {static_cast<wxWindow*>(above), static_cast<wxWindow*>(field),
                               static_cast<wxWindow*>(below)}) {
            sizer->Add(each, 0, wxEXPAND);
        }
        frame->SetSizer(sizer);
        platform::make_display_field(field);
        field->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { ++text_events; });
    }
    void TearDown() override {
        frame->Destroy();
        gui_test::pump(20);
    }
    void show_with_focus_on(wxWindow* control) {
        frame->SetSize(300, 200);
        frame->Show();
        frame->Raise();
        control->SetFocus();
        ASSERT_TRUE(gui_test::pump_until([&] { return wxWindow::FindFocus() == control; }));
    }
    bool selects_nothing() const {
        long from = 0, to = 0;
        field->GetSelection(&from, &to);
        return from == to;
    }
};

TEST_F(display_field, writing_the_same_text_changes_nothing_and_a_new_text_replaces_it) {
    struct change {
        const char* before;
        const char* after;
    };
    const change changes[] = {
        {"", "10:00:30"},
        {"10:00:30", "10:00:31"},
        {"10:00:59", "10:01:00"},
        {"09:59:59 A.M.", "10:00:00 A.M."},
        {"Time until next sync: 1 minute and 5 seconds. Syncing: None.",
         "Time until next sync: 1 minute. Syncing: None."},
        {"aaa", "aaaa"},
        {"aaaa", "aa"},
        {"Zürich 10:00 – café", "Zürich 10:01 – café"},
        {"short", ""},
    };
    for (const change& each : changes) {
        SCOPED_TRACE(each.after);
        field->ChangeValue(wxString::FromUTF8(each.before));
        text_events = 0;
        platform::show_text(field, wxString::FromUTF8(each.before));
        EXPECT_EQ(text_events, 0);  // the same text: the field is not touched
        platform::show_text(field, wxString::FromUTF8(each.after));
        EXPECT_EQ(field->GetValue().utf8_string(), each.after);
        EXPECT_TRUE(selects_nothing());
    }
}

TEST_F(display_field, a_new_text_leaves_the_caret_where_the_user_put_it) {
    show_with_focus_on(field);
    platform::show_text(field, "10:00:30");
    field->SetInsertionPoint(2);
    platform::show_text(field, "10:00:31");  // changed after the caret
    EXPECT_EQ(field->GetInsertionPoint(), 2);
    platform::show_text(field, "10:00:31 A.M.");
    field->SetInsertionPoint(10);
    platform::show_text(field, "10:01:00 A.M.");  // changed before the caret
    EXPECT_EQ(field->GetInsertionPoint(), 10);
    platform::show_text(field, "9:01:00 A.M.");  // one character fewer before it
    EXPECT_EQ(field->GetInsertionPoint(), 9);
    EXPECT_TRUE(selects_nothing());
}

TEST_F(display_field, taking_the_focus_by_tab_selects_nothing) {
    platform::show_text(field, "10:00:30");
    show_with_focus_on(above);
    wxUIActionSimulator keys;
    keys.Char(WXK_TAB);
    ASSERT_TRUE(gui_test::pump_until([&] { return wxWindow::FindFocus() == field; }));
    gui_test::pump(50);
    EXPECT_TRUE(selects_nothing());
    EXPECT_EQ(field->GetValue(), "10:00:30");
}

TEST_F(display_field, up_and_down_keep_the_focus_in_the_field_and_tab_still_leaves_it) {
    platform::show_text(field, "10:00:30");
    show_with_focus_on(field);
    wxUIActionSimulator keys;
    for (int key : {WXK_UP, WXK_DOWN, WXK_UP}) {
        keys.Char(key);
        gui_test::pump(100);
        EXPECT_EQ(wxWindow::FindFocus(), field) << key;
    }
    keys.Char(WXK_TAB);
    EXPECT_TRUE(gui_test::pump_until([&] { return wxWindow::FindFocus() == below; }));
}

// A live field out of sight, by its window or by its panel, takes new texts without putting them on
// the screen or telling a screen reader, and shows the last one the moment it comes into sight.
TEST_F(display_field, a_live_field_out_of_sight_shows_its_last_text_the_moment_it_comes_into_sight) {
    auto* panel = new wxPanel(frame);
    auto* live = new platform::live_field(panel);
    frame->GetSizer()->Add(panel, 0, wxEXPAND);
    int brought_up = 0;
    std::string seen_then;
    live->when_shown([&] {
        ++brought_up;
        seen_then = gui_test::screen_text(live);
    });
    show_with_focus_on(above);
    ASSERT_EQ(brought_up, 1);  // it came into sight with its window

    const struct {
        const char* way;
        std::function<void(bool)> show;
    } ways[] = {
        {"its window hidden", [&](bool shown) { frame->Show(shown); }},
        {"its panel hidden", [&](bool shown) { panel->Show(shown); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.way);
        platform::show_text(live, "10:00:00");
        EXPECT_EQ(gui_test::screen_text(live), "10:00:00");  // in sight: on the screen at once
        way.show(false);
        EXPECT_FALSE(live->in_sight());
        brought_up = 0;
        {
            gui_test::field_watch watch(live);
            for (const char* text : {"10:00:01", "10:00:02", "10:00:03"}) platform::show_text(live, text);
            EXPECT_EQ(watch.writes(), 0);
            EXPECT_EQ(watch.text_changes(), 0);
            EXPECT_EQ(gui_test::screen_text(live), "10:00:00");
            EXPECT_EQ(live->GetValue(), "10:00:03");  // its value is the last text all the same

            way.show(true);  // no event handled since: nothing else could have written it
            EXPECT_TRUE(live->in_sight());
            EXPECT_EQ(gui_test::screen_text(live), "10:00:03");
            EXPECT_EQ(seen_then, "10:00:03");  // put in before the owner is asked
            EXPECT_EQ(brought_up, 1);
            EXPECT_GT(watch.text_changes(), 0);
        }
    }

    // A value set through the toolkit while out of sight replaces the kept text.
    panel->Hide();
    platform::show_text(live, "10:00:04");
    live->ChangeValue("typed");
    EXPECT_EQ(live->GetValue(), "typed");
    panel->Show();
    EXPECT_EQ(gui_test::screen_text(live), "typed");
}

}  // namespace
