// Whatever is open, exactly one screen or sub-screen is shown, and no panel is left behind: every
// sub-screen, with every other screen and sub-screen opened from it.
#include <algorithm>
#include <fstream>

#include <wx/weakref.h>
#include <wx/uiaction.h>

#include "fakes/fake_google.hpp"
#include "fakes/signed_in.hpp"
#include "gui/subscreen_walk.hpp"
#include "gui/support/window_fixture.hpp"

namespace {

using gui_test::every_place;
using gui_test::known_panels;
using gui_test::live_panels;
using gui_test::shown_panels;

class subscreens : public gui_test::window_fixture {
protected:
    void SetUp() override {
        window_fixture::SetUp();
        google.add_calendar("me@example.com", "Mine");
        persk::gao = fakes::signed_in_google(google);
    }
    void TearDown() override {
        persk::gao.reset();
        window_fixture::TearDown();
    }

    // One panel shown, and every panel the window holds is one it knows of.
    void expect_one_shown_and_no_orphan(const std::string& what) {
        SCOPED_TRACE(what);
        const auto shown = shown_panels(*window);
        EXPECT_EQ(shown.size(), 1u);
        const auto known = known_panels(*window);
        for (wxWindow* panel : live_panels(*window)) {
            EXPECT_NE(std::find(known.begin(), known.end(), panel), known.end())
                << "a panel no screen knows of: " << panel->GetName();
        }
        // The panels that went wait to be freed until a screen reader has heard where the focus
        // went; every other child is one a screen knows of.
        size_t staying = 0;
        for (wxWindow* child : window->GetChildren()) staying += !window->retired(child);
        EXPECT_EQ(staying, known.size());
    }

    fakes::fake_google google;
};

TEST_F(subscreens, each_opens_alone_and_every_other_place_opened_from_it_leaves_one_shown) {
    const auto places = every_place();
    for (size_t k = persk::screens.size(); k < places.size(); ++k) {
        const auto& from = places[k];
        for (const auto& to : places) {
            const std::string route = from.name + " then " + to.name;
            from.open(*window);
            ASSERT_EQ(shown_panels(*window), std::vector<wxWindow*>{from.panel(*window)}) << route;
            to.open(*window);
            EXPECT_EQ(shown_panels(*window), std::vector<wxWindow*>{to.panel(*window)}) << route;
            expect_one_shown_and_no_orphan(route);
        }
    }
}

TEST_F(subscreens, the_shortcuts_and_the_wake_up_from_each_leave_one_shown) {
    for (const auto& from : every_place()) {
        for (int key = 0; key < 6; ++key) {
            from.open(*window);
            const int code = key < 5 ? '1' + key : 'N';
            press_shortcut(wxACCEL_ALT, code);  // in the wizard only its own key is bound
            expect_one_shown_and_no_orphan(from.name + " then Alt+" + std::string(1, static_cast<char>(code)));
        }
        from.open(*window);
        std::ofstream(folder / "open.pid") << "hello";
        window->wake_up();
        EXPECT_EQ(shown_panels(*window), std::vector<wxWindow*>{window->mainpanel}) << from.name;
        EXPECT_EQ(persk::which, "Main Screen.");
        expect_one_shown_and_no_orphan(from.name + " then a second start");
    }
}

// The route a user took: a day view, the wizard, its Close, the Calendar screen and another day.
TEST_F(subscreens, real_keys_from_a_day_view_through_the_wizard_to_a_second_day_leave_no_panel) {
    window->changescreen(persk::fake_event("Calendar."));
    window->Raise();
    window->days->SetFocus();
    ASSERT_TRUE(gui_test::pump_until([&] { return wxWindow::FindFocus() == window->days; }));
    wxUIActionSimulator keys;
    keys.Char(WXK_RETURN);
    ASSERT_TRUE(gui_test::pump_until([&] { return window->apanel && window->apanel->IsShown(); }));
    wxWindow* first_day = window->apanel;
    // Freed panels leave their address to the next one: whether it went is asked of a weak reference.
    wxWeakRef<wxWindow> first_day_alive(first_day);
    gui_test::pump_until([&] { return wxWindow::FindFocus() == window->a; });
    keys.Char('n', wxMOD_ALT);
    ASSERT_TRUE(gui_test::pump_until([&] { return window->p2 && window->p2->IsShown(); }));
    EXPECT_EQ(shown_panels(*window), std::vector<wxWindow*>{window->p2});
    EXPECT_EQ(window->apanel, nullptr);

    // "Close" is the stage's second button; the keyboard reaches it and presses it.
    wxWindow* close_button = nullptr;
    for (wxWindow* child : window->p2->GetChildren())
        if (auto* button = dynamic_cast<wxButton*>(child); button && button->GetLabel() == "Close") close_button = button;
    ASSERT_NE(close_button, nullptr);
    close_button->SetFocus();
    ASSERT_TRUE(gui_test::pump_until([&] { return wxWindow::FindFocus() == close_button; }));
    keys.Char(WXK_SPACE);
    ASSERT_TRUE(gui_test::pump_until([] { return persk::which == "Events."; }));
    gui_test::pump_until([&] { return wxWindow::FindFocus() == window->info4; });
    keys.Char('3', wxMOD_ALT);
    ASSERT_TRUE(gui_test::pump_until([] { return persk::which == "Calendar."; }));
    EXPECT_EQ(shown_panels(*window), std::vector<wxWindow*>{window->calendarpanel});
    window->days->SetFocus();
    ASSERT_TRUE(gui_test::pump_until([&] { return wxWindow::FindFocus() == window->days; }));
    keys.Char(WXK_RETURN);
    ASSERT_TRUE(gui_test::pump_until([&] { return window->apanel && window->apanel->IsShown(); }));
    EXPECT_TRUE(gui_test::pump_until([&] { return !first_day_alive; })) << "the first day view is freed";
    expect_one_shown_and_no_orphan("the second day view");

    // Its Close leaves the Calendar screen alone on the window.
    wxCommandEvent click;
    window->closea(click);
    EXPECT_EQ(shown_panels(*window), std::vector<wxWindow*>{window->calendarpanel});
    expect_one_shown_and_no_orphan("the second day view closed");
    // The panels that went are freed once the focus has moved on from where it landed: the five
    // screens are left.
    ASSERT_TRUE(gui_test::pump_until([&] { return wxWindow::FindFocus() == window->info3; }));
    gui_test::pump(20);  // the close is handled in full: the focus rests there
    keys.Char(WXK_TAB);
    EXPECT_TRUE(gui_test::pump_until([&] { return window->GetChildren().size() == 5u; }))
        << window->GetChildren().size() << " children";
}

// A sub-screen closed from the keyboard: its panel, with the control that had the focus, lives
// while the focus lands in the screen it went back to, however long that takes to be told, and is
// freed once the focus moves on from there.
TEST_F(subscreens, a_closed_panel_lives_until_the_focus_moves_on_from_where_it_landed) {
    window->changescreen(persk::fake_event("Clock."));
    window->Raise();
    wxCommandEvent click;
    window->stopwatch(click);
    wxWindow* close_button = window->stopwatchpanel->GetChildren().back();
    ASSERT_EQ(close_button->GetLabel(), "Close.");
    close_button->SetFocus();
    ASSERT_TRUE(gui_test::pump_until([&] { return wxWindow::FindFocus() == close_button; }));
    wxWeakRef<wxWindow> closed(window->stopwatchpanel);
    wxWeakRef<wxWindow> had_focus(close_button);

    wxUIActionSimulator keys;
    keys.Char(WXK_SPACE);
    ASSERT_TRUE(gui_test::pump_until([&] { return wxWindow::FindFocus() == window->info2; }));
    EXPECT_EQ(window->stopwatchpanel, nullptr);
    // Long after the focus landed, nothing else happening, the panel is still there.
    gui_test::pump(300);
    ASSERT_TRUE(closed);
    EXPECT_TRUE(had_focus);
    EXPECT_TRUE(window->retired(closed));
    EXPECT_FALSE(closed->IsShown());
    EXPECT_EQ(closed->GetContainingSizer(), nullptr);
    expect_one_shown_and_no_orphan("the stopwatch closed");

    keys.Char(WXK_TAB);
    EXPECT_TRUE(gui_test::pump_until([&] { return !closed; })) << "freed once the focus moved on";
    EXPECT_FALSE(had_focus);
    EXPECT_EQ(window->GetChildren().size(), known_panels(*window).size());
}

// Sub-screens opened and closed one after another keep at most those closed since the focus last
// landed: nothing piles up, and each goes once the focus has moved on past its landing.
TEST_F(subscreens, panels_closed_one_after_another_do_not_pile_up) {
    window->changescreen(persk::fake_event("Clock."));
    window->Raise();
    wxUIActionSimulator keys;
    std::vector<wxWeakRef<wxWindow>> closed;
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        wxCommandEvent click;
        window->stopwatch(click);
        ASSERT_TRUE(gui_test::pump_until([&] { return wxWindow::FindFocus() == window->ss; }));
        closed.emplace_back(window->stopwatchpanel);
        wxWindow* close_button = window->stopwatchpanel->GetChildren().back();
        close_button->SetFocus();
        ASSERT_TRUE(gui_test::pump_until([&] { return wxWindow::FindFocus() == close_button; }));
        keys.Char(WXK_SPACE);
        ASSERT_TRUE(gui_test::pump_until([&] { return wxWindow::FindFocus() == window->info2; }));
        // The one just closed waits; every earlier one saw the focus land and move on.
        EXPECT_TRUE(gui_test::pump_until([&] {
            return std::all_of(closed.begin(), closed.end() - 1, [](const auto& panel) { return !panel; });
        }));
        EXPECT_TRUE(closed.back());
        EXPECT_LE(window->GetChildren().size(), known_panels(*window).size() + 1);
    }
    keys.Char(WXK_TAB);
    EXPECT_TRUE(gui_test::pump_until([&] { return !closed.back(); }));
}

}  // namespace
