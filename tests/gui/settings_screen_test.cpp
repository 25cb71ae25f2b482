// The Settings screen built from the stored settings, its check boxes, the hour format and the
// chime rule.
#include "gui/settings_fixture.hpp"

#include <wx/stattext.h>

namespace settings_test {
namespace {

// Checks that the Settings screen shows what the persk settings hold and writes back what the user
// changes. A test puts its values into persk first and then calls build(), because the controls
// take their state while the window is being made; after that it reads the controls or sends them
// events and looks at persk again. An empty persk::handle is the sign that no sound preview was
// started. The order of the names below is the order of the list rows, so "big ben" is row 0,
// "default" row 6 and "wolf" row 11.
const std::vector<std::string> twelve_sounds{"big ben", "bird",    "bong",     "cat",
                                             "coocoo",  "cuckoo clock", "default", "dog",
                                             "doorbell", "grandfather clock", "rooster", "wolf"};
// The position is the row number, which the chime test relies on: row 0 is "Never." and row 4 is
// "Only on the 45th minute."
const std::vector<std::string> five_rules{"Never.", "Hourly.", "Every 15 minutes.", "Every 30 minutes.",
                                          "Only on the 45th minute."};

// Walks from one selected row to the next until the list answers -1, and gives an empty vector
// when nothing is selected. Comparing the whole result with a single row also catches a second row
// left selected by mistake.
std::vector<long> selected_rows(platform::report_list* list) {
    std::vector<long> out;
    for (long row = list->GetFirstSelected(); row != -1; row = list->GetNextSelected(row)) out.push_back(row);
    return out;
}

using settings_screen = settings_window;

// Sets nothing before build(), so the expected values are the initial settings the fixture
// provides.
TEST_F(settings_screen, built_from_the_initial_settings) {
    build();
    EXPECT_TRUE(win->settingspanel->IsShown());
    EXPECT_EQ(win->info5->GetName(), "Screen Selection.");
    EXPECT_EQ(win->info5->GetItemText(4), "Settings.");
    EXPECT_EQ(selected_rows(win->info5), std::vector<long>{4});

    EXPECT_EQ(win->cb1->GetLabel(), "Show seconds?");
    EXPECT_EQ(win->cb1->GetName(), "Show Seconds.");
    EXPECT_TRUE(win->cb1->GetValue());
    EXPECT_EQ(win->pn1->GetLabel(), "Play new event sound.");
    EXPECT_EQ(win->pn1->GetName(), "Play new event sound.");
    EXPECT_TRUE(win->pn1->GetValue());
    // The label names the format a press would change to, so offering 12 hours means the stored
    // format is 24.
    EXPECT_EQ(win->format->GetLabel(), "Change to 12 hour format.");

    struct list_case {
        platform::report_list* list;
        const char* heading;
        const char* name;
        std::vector<std::string> rows;
        long chosen;
    };
    // The last number is the row that must be chosen: 6 is "default" for the alarm, 0 is "big ben"
    // for the chime and 0 is "Never." for the rule.
    const list_case lists[] = {
        {win->sounds, "Alarm Sound.", "Alarm sound.", twelve_sounds, 6},
        {win->sounds2, "Time Notification sound.", "Time Notification sound.", twelve_sounds, 0},
        {win->notes, "Time Notification settings.", "Time Notification setting.", five_rules, 0},
    };
    for (const list_case& each : lists) {
        EXPECT_EQ(each.list->GetColumnCount(), 1u) << each.name;
        EXPECT_EQ(each.list->GetColumnHeading(0), each.heading);
        EXPECT_EQ(each.list->GetName(), each.name);
        EXPECT_EQ(rows(each.list), each.rows) << each.name;
        // Focus and selection are separate states of a list. Both must be on the stored row, or
        // the arrow keys would start from a different row than the one shown as chosen.
        EXPECT_EQ(each.list->GetFocusedItem(), each.chosen) << each.name;
        EXPECT_EQ(selected_rows(each.list), std::vector<long>{each.chosen}) << each.name;
    }

    EXPECT_EQ(win->sld->GetMin(), 0);
    EXPECT_EQ(win->sld->GetMax(), 100);
    // The volume is stored as a fraction and shown as a percentage: 1.0 stands at 100.
    EXPECT_EQ(win->sld->GetValue(), 100);
    EXPECT_TRUE(win->sld->HasFlag(wxSL_LABELS));
    EXPECT_EQ(win->sld->GetName(), "Application volume.");
    EXPECT_EQ(win->googlebutton->GetLabel(), "Authorise with Google Calendar.");
    EXPECT_EQ(win->microsoftbutton->GetLabel(), "Log in to Microsoft Calendar.");

    // Building played nothing and changed no setting.
    EXPECT_FALSE(persk::handle);
    EXPECT_EQ(persk::alarmsound, "default");
    EXPECT_EQ(persk::bongsound, "big ben");
    EXPECT_EQ(persk::bong, "Never.");
    EXPECT_EQ(persk::appvolume, 1.0);
}

TEST_F(settings_screen, static_texts_stand_before_the_controls_they_name) {
    build();
    std::vector<std::string> order;
    for (wxWindow* child : win->settingspanel->GetChildren()) {
        // Static texts and buttons are noted by their label and other controls by their name. The
        // prefix keeps a text apart from the control it stands before, as both can read the same,
        // for example "Screen Selection."
        if (auto* text = dynamic_cast<wxStaticText*>(child)) {
            order.push_back("text:" + text->GetLabel().utf8_string());
        } else if (auto* button = dynamic_cast<wxButton*>(child)) {
            order.push_back("button:" + button->GetLabel().utf8_string());
        } else {
            order.push_back(child->GetName().utf8_string());
        }
    }
    // Creation order is the keyboard order.
    const std::vector<std::string> expected{
        "text:Screen Selection.",
        "Screen Selection.",
        "Show Seconds.",
        "Play new event sound.",
        "button:Change to 12 hour format.",
        "text:Alarm sound.",
        "Alarm sound.",
        "text:time Notification Sound.",
        "Time Notification sound.",
        "text:Time notification settings.",
        "Time Notification setting.",
        "text:Volume.",
        "Application volume.",
        "button:Authorise with Google Calendar.",
        "button:Log in to Microsoft Calendar.",
        "button:Exit!"};
    // Compares the full sequence, so a child window that is added, removed or moved fails the test
    // even if the rest are right. Upper and lower case count as well.
    EXPECT_EQ(order, expected);
}

TEST_F(settings_screen, built_from_stored_settings) {
    // Each value here differs from the initial one, so a control that ignored its setting would
    // show up.
    persk::show_seconds = false;
    persk::event_notify = false;
    persk::format = 12;
    persk::alarmsound = "wolf";
    persk::bongsound = "cuckoo clock";
    persk::bong = "Only on the 45th minute.";
    persk::appvolume = 0.5;
    build();
    EXPECT_FALSE(win->cb1->GetValue());
    EXPECT_FALSE(win->pn1->GetValue());
    EXPECT_EQ(win->format->GetLabel(), "Change to 24 hour format.");
    // "wolf" is the last of the twelve sounds, row 11; "cuckoo clock" below is row 5.
    EXPECT_EQ(selected_rows(win->sounds), std::vector<long>{11});
    EXPECT_EQ(win->sounds->GetFocusedItem(), 11);
    EXPECT_EQ(selected_rows(win->sounds2), std::vector<long>{5});
    EXPECT_EQ(selected_rows(win->notes), std::vector<long>{4});
    EXPECT_EQ(win->sld->GetValue(), 50);
    EXPECT_FALSE(persk::handle);
    EXPECT_EQ(persk::bong, "Only on the 45th minute.");
}

TEST_F(settings_screen, the_slider_takes_the_whole_part_of_the_volume) {
    // 0.29 * 100 comes out just below 29.
    const std::pair<double, int> cases[] = {{0.29, 28}, {0.0, 0}, {0.01, 1}, {0.999, 99}};
    // Rounding would give 29 for 0.29 and 100 for 0.999; cutting off the fraction gives 28 and 99.
    for (const auto& [volume, position] : cases) {
        persk::appvolume = volume;
        build();
        EXPECT_EQ(win->sld->GetValue(), position) << volume;
        // Building must not write the slider's position back, or 0.29 would silently become 0.28.
        EXPECT_EQ(persk::appvolume, volume);
        // Destroy() may only schedule the deletion, so events are pumped to let it happen before
        // the next window is built. The pointer is then cleared so that nothing reaches the
        // deleted window through it.
        win->Destroy();
        gui_test::pump(20);
        win = nullptr;
    }
}

TEST_F(settings_screen, stored_values_that_are_not_among_the_rows_fall_back_to_their_initial_values) {
    persk::alarmsound = "trumpet";
    // An empty name is treated like an unknown one.
    persk::bongsound = "";
    persk::bong = "Sometimes.";
    build();
    // The settings themselves are replaced, not just the selection, so the screen and persk agree
    // again.
    EXPECT_EQ(persk::alarmsound, "default");
    EXPECT_EQ(persk::bongsound, "big ben");
    EXPECT_EQ(persk::bong, "Never.");
    EXPECT_EQ(selected_rows(win->sounds), std::vector<long>{6});
    EXPECT_EQ(selected_rows(win->sounds2), std::vector<long>{0});
    EXPECT_EQ(selected_rows(win->notes), std::vector<long>{0});
    EXPECT_FALSE(persk::handle) << "the fallback plays nothing";
}

TEST_F(settings_screen, signed_in_accounts_are_labelled_for_the_picker) {
    persk::gao = std::make_shared<dalvo::cloud::google_calendar_client>(
        std::make_shared<dalvo::cloud::google_credentials>("a", "r", "http://127.0.0.1:1/token", "id", "s",
                                                           std::vector<std::string>{}),
        "http://127.0.0.1:1/calendar/v3");
    // The token store is empty and the Google client points at an unused port, yet both buttons
    // change their label: having a client is enough, and no service has to answer.
    persk::mao = std::make_shared<dalvo::cloud::microsoft_calendar_client>(
        std::make_pair(std::string("id"), std::string("s")), std::make_shared<dalvo::cloud::textbackend>());
    build();
    EXPECT_EQ(win->googlebutton->GetLabel(), "Edit what calendars are synced for Google Calendar.");
    EXPECT_EQ(win->microsoftbutton->GetLabel(), "Edit what calendars are synced for Microsoft Calendar.");
}

TEST_F(settings_screen, each_check_box_changes_only_its_own_setting) {
    build();
    // SetValue() changes the box without sending an event, so the event a real click would cause
    // is made by hand. SetInt() carries the new state for a handler that asks the event and not
    // the box.
    const auto click = [](wxCheckBox* box, bool ticked) {
        box->SetValue(ticked);
        wxCommandEvent event(wxEVT_CHECKBOX, box->GetId());
        event.SetEventObject(box);
        event.SetInt(ticked);
        box->GetEventHandler()->ProcessEvent(event);
    };
    click(win->cb1, false);
    EXPECT_FALSE(persk::show_seconds);
    EXPECT_TRUE(persk::event_notify);
    click(win->pn1, false);
    // The first box is checked again after the second was clicked, so a handler that wrote both
    // settings, or the wrong one, would be noticed. The clicks that follow test the way back.
    EXPECT_FALSE(persk::show_seconds);
    EXPECT_FALSE(persk::event_notify);
    click(win->cb1, true);
    EXPECT_TRUE(persk::show_seconds);
    EXPECT_FALSE(persk::event_notify);
    click(win->pn1, true);
    EXPECT_TRUE(persk::event_notify);
}

TEST_F(settings_screen, the_format_button_always_offers_the_other_format) {
    // Starts from 12 so that three presses run 12, 24, 12, 24 and cover both directions, the first
    // of them twice.
    persk::format = 12;
    build();
    EXPECT_EQ(win->format->GetLabel(), "Change to 24 hour format.");
    press(win->format);
    EXPECT_EQ(persk::format, 24);
    EXPECT_EQ(win->format->GetLabel(), "Change to 12 hour format.");
    press(win->format);
    EXPECT_EQ(persk::format, 12);
    EXPECT_EQ(win->format->GetLabel(), "Change to 24 hour format.");
    press(win->format);
    EXPECT_EQ(persk::format, 24);
}

TEST_F(settings_screen, choosing_a_chime_rule_stores_its_text) {
    build();
    win->notes->Select(0, false);  // the stored rule's row, selected when built
    // Counts down so that the first choice, row 4, differs from the stored rule in row 0. Going
    // up, the first step would store the value already there and prove nothing.
    for (long row = 4; row >= 0; --row) {
        win->notes->Select(row);
        EXPECT_EQ(persk::bong, five_rules[static_cast<size_t>(row)]);
        // Clears the row so that the next Select() is again the only selection in the list.
        win->notes->Select(row, false);
    }
    // Calls the handler directly with the text of a row. The loop ended on "Never.", so this is a
    // real change too.
    win->changepuff(persk::fake_event("Every 30 minutes."));
    EXPECT_EQ(persk::bong, "Every 30 minutes.");
    EXPECT_FALSE(persk::handle) << "the rule list previews nothing";
}

}  // namespace
}  // namespace settings_test
