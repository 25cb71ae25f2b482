// Whatever is open, exactly one screen or sub-screen is shown, and no panel is left behind: every
// sub-screen, with every other screen and sub-screen opened from it.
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
        // The panels that went wait a few seconds to be freed, once a screen reader has heard
        // where the focus went; every other child is one a screen knows of.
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
    // The panels that went are freed a few seconds later: the five screens are left.
    EXPECT_TRUE(gui_test::pump_until([&] { return window->GetChildren().size() == 5u; }))
        << window->GetChildren().size() << " children";
}

}  // namespace
