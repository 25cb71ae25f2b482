// Every screen and sub-screen lies within the window: at 1024 pixels wide every control is inside
// the window's client area, and no screen asks for a wider window than that.
#include <wx/sizer.h>

#include "fakes/fake_google.hpp"
#include "fakes/signed_in.hpp"
#include "gui/subscreen_walk.hpp"
#include "gui/support/window_fixture.hpp"

namespace {

using gui_test::every_place;
using gui_test::shown_panels;

constexpr int narrow_width = 1024;
constexpr int narrow_height = 768;

// The control's rectangle in the window's client area, from the positions the layout gave.
wxRect in_window(const wxWindow* control, const wxWindow* window) {
    wxRect rect = control->GetRect();
    for (const wxWindow* parent = control->GetParent(); parent && parent != window; parent = parent->GetParent())
        rect.Offset(parent->GetPosition() + parent->GetClientAreaOrigin());
    return rect;
}

void shown_controls(wxWindow* parent, std::vector<wxWindow*>& found) {
    for (wxWindow* child : parent->GetChildren()) {
        if (!child->IsShown()) continue;
        found.push_back(child);
        shown_controls(child, found);
    }
}

std::string describe(const wxWindow* control, const wxRect& rect) {
    return wxString(control->GetClassInfo()->GetClassName()).utf8_string() + " \"" + control->GetName().utf8_string() + "\"/\"" +
           control->GetLabel().utf8_string() + "\" at " + std::to_string(rect.x) + "," + std::to_string(rect.y) +
           " size " + std::to_string(rect.width) + "x" + std::to_string(rect.height);
}

class layout : public gui_test::window_fixture {
protected:
    void SetUp() override {
        window_fixture::SetUp();
        google.add_calendar("me@example.com", "Mine");
        google.add_calendar("team@group.calendar.google.com", "A team calendar with a rather long name");
        persk::gao = fakes::signed_in_google(google);
        // The wizard's details then offer their external calendars as well.
        persk::calendars.google.second = {"me@example.com", "team@group.calendar.google.com"};
        persk::calendars.outlook.second = {"Calendar"};
    }
    void TearDown() override {
        persk::gao.reset();
        persk::calendars = {};
        window_fixture::TearDown();
    }
    fakes::fake_google google;
};

TEST_F(layout, every_control_of_every_screen_and_sub_screen_lies_within_a_window_1024_pixels_wide) {
    for (const auto& place : every_place()) {
        SCOPED_TRACE(place.name);
        place.open(*window);
        wxWindow* panel = place.panel(*window);
        ASSERT_NE(panel, nullptr);
        ASSERT_EQ(shown_panels(*window), std::vector<wxWindow*>{panel});
        // The panel is in the window's layout: the window fits it, and never wider than 1024.
        EXPECT_EQ(panel->GetContainingSizer(), window->GetSizer());
        EXPECT_LE(panel->GetBestSize().x, narrow_width);
        EXPECT_LE(panel->GetBestSize().y, narrow_height);

        window->SetSize(narrow_width, narrow_height);
        window->Layout();
        const wxRect client(wxPoint(0, 0), window->GetClientSize());
        EXPECT_EQ(in_window(panel, window), client);
        std::vector<wxWindow*> controls;
        shown_controls(panel, controls);
        EXPECT_GT(controls.size(), 1u);
        for (const wxWindow* control : controls) {
            const wxRect rect = in_window(control, window);
            EXPECT_TRUE(client.Contains(rect)) << describe(control, rect) << " in " << client.width << "x"
                                               << client.height;
            EXPECT_GT(rect.width, 0) << describe(control, rect);
            EXPECT_GT(rect.height, 0) << describe(control, rect);
        }
    }
}

// Moving to any screen or sub-screen never gives the window less room than it has: no size on the
// way is smaller (a window shrunk to the least its screen needs and then maximised again would be
// laid out twice, once in a size nobody sees), the window keeps at least the room the shown panel
// needs, and the panel fills it.
TEST_F(layout, no_screen_or_sub_screen_shown_gives_the_window_less_room) {
    window->changescreen(persk::fake_event("Main Screen."));
    const wxSize roomy(1200, 900);
    window->SetClientSize(roomy);
    ASSERT_TRUE(gui_test::pump_until([&] { return window->GetClientSize() == roomy; }));
    std::vector<wxSize> sizes;
    const auto record = [&](wxSizeEvent& event) {
        sizes.push_back(window->GetClientSize());
        event.Skip();
    };
    window->Bind(wxEVT_SIZE, record);
    for (const auto& place : every_place()) {
        SCOPED_TRACE(place.name);
        place.open(*window);
        gui_test::pump(20);
        wxWindow* panel = place.panel(*window);
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(window->GetClientSize(), roomy);
        EXPECT_EQ(window->WindowToClientSize(window->GetMinSize()), window->GetSizer()->GetMinSize());
        EXPECT_EQ(in_window(panel, window), wxRect(wxPoint(0, 0), roomy));
    }
    window->Unbind(wxEVT_SIZE, record);
    for (const wxSize& size : sizes) {
        EXPECT_GE(size.x, roomy.x) << size.x << "x" << size.y;
        EXPECT_GE(size.y, roomy.y) << size.x << "x" << size.y;
    }
}

}  // namespace
