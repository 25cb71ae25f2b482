// The add-a-clock screen: countries from the start-up list of names, the zones of the chosen
// country, and a zone made a clock.
#include <algorithm>

#include <wx/stattext.h>

#include "dalvo/sync/load.hpp"
#include "gui/clock_fixture.hpp"
#include "platform/countries.hpp"
#include "platform/timezones.hpp"

namespace {

using strings = std::vector<std::string>;

// The base's `saved` member copies persk::cnames when the fixture is constructed, before SetUp
// rebuilds the list, so the earlier names come back however a test leaves them.
struct add_clock : clock_test::clock_window {
    // The country names as start-up builds them.
    void SetUp() override {
        // The list is emptied before load() so that no name left by an earlier test can pass for
        // one that load() put there.
        persk::initialise();
        persk::cnames.clear();
        dalvo::load();
    }

    // Leaves the add screen up over two known clocks. It returns void because ASSERT_NE needs
    // that, and a failure there ends this helper only.
    void open_add() {
        open({"Europe/Paris", "Asia/Tokyo"});
        press(clock_test::clock_window::button(win->timepanel, "Add a clock!"));
        gui_test::pump(50);
        ASSERT_NE(win->temppanel, nullptr);
    }

    // Needs the screen open, since `win` is null until then. A name that is not listed gives -1.
    long row_of(const std::string& country) const {
        return win->templist2->FindItem(0, wxString::FromUTF8(country));
    }
};

TEST_F(add_clock, opens_with_the_countries_and_the_first_countrys_zones) {
    // Stops the test on a short list: front() further down must not be called on an empty one.
    ASSERT_GT(persk::cnames.size(), 200u);
    open_add();
    EXPECT_FALSE(win->timepanel->IsShown());
    EXPECT_TRUE(win->temppanel->IsShown());
    EXPECT_EQ(persk::which, "Clock.");

    // Creation (and Tab) order, texts and names.
    strings made;
    // Whatever is neither a text nor a list is recorded as a button, so an unexpected control also
    // shows up in `made` and breaks the comparison.
    for (wxWindow* child : win->temppanel->GetChildren()) {
        if (dynamic_cast<wxStaticText*>(child)) made.push_back("label " + child->GetLabel().utf8_string());
        else if (dynamic_cast<platform::report_list*>(child)) made.push_back("list " + child->GetName().utf8_string());
        else made.push_back("button " + child->GetLabel().utf8_string());
    }
    EXPECT_EQ(made, (strings{"label Countries.", "list Countries.", "label timezones.", "list Timezones.",
                             "button Close."}));

    EXPECT_EQ(win->templist2->GetColumnHeading(0), "Countries.");
    // Compares order as well as content: row n of the list is cnames[n].
    EXPECT_EQ(rows(win->templist2), persk::cnames);
    EXPECT_TRUE(std::is_sorted(persk::cnames.begin(), persk::cnames.end()));
    EXPECT_EQ(win->templist2->GetFocusedItem(), 0);
    EXPECT_TRUE(win->templist2->IsSelected(0));
    // The first country's zones are listed at once, under the heading the selection gives.
    const std::string first = persk::cnames.front();
    // The capital T shows that a selection was handled: with no country to select, the heading
    // stays "timezones.".
    EXPECT_EQ(win->templist->GetColumnHeading(0), "Timezones.");
    EXPECT_FALSE(rows(win->templist).empty());
    EXPECT_EQ(win->templist->GetFocusedItem(), 0);
    EXPECT_TRUE(win->templist->IsSelected(0));
    // The focus arrives through the event loop, so it is waited for. The check after it is what
    // reports a wait that ended without it.
    gui_test::pump_until([&] { return has_focus(win->templist2); });
    EXPECT_TRUE(has_focus(win->templist2));
}

TEST_F(add_clock, a_country_lists_its_zones_and_one_without_zones_empties_the_list) {
    open_add();
    struct country {
        const char* name;
        strings zones;
    };
    // Many zones, one and none, in that order: Bouvet Island comes last so that France's row is
    // there to be cleared away.
    const country countries[] = {
        {"United States", platform::tz::zones_of_country("US")},
        {"France", {"Europe/Paris"}},
        {"Bouvet Island", {}},
    };
    // The expected United States zones come from the same lookup the program can use, so this
    // makes sure the comparison is not between two empty lists.
    ASSERT_GT(countries[0].zones.size(), 10u);
    for (const country& each : countries) {
        SCOPED_TRACE(each.name);
        const long row = row_of(each.name);
        ASSERT_NE(row, -1);
        // Nothing is pumped between these calls and the checks, so the zones must be relisted by
        // the time Select returns.
        win->templist2->Focus(row);
        win->templist2->Select(row);
        EXPECT_EQ(win->templist->GetColumnHeading(0), "Timezones.");
        EXPECT_EQ(rows(win->templist), each.zones);
        EXPECT_EQ(win->templist->GetFocusedItem(), each.zones.empty() ? -1 : 0);
    }
    // The zones are not in alphabetical order, which would put America/Anchorage before
    // America/New_York.
    EXPECT_EQ(countries[0].zones.front(), "America/New_York");
}

TEST_F(add_clock, arrow_keys_relist_the_zones_and_the_focus_stays_in_the_countries) {
    open_add();
    const long france = row_of("France");
    win->templist2->Focus(france);
    win->templist2->Select(france);
    focus(win->templist2);
    key(WXK_DOWN);
    // Read from the list, so the test does not depend on which country follows France.
    const std::string next = win->templist2->GetItemText(france + 1).utf8_string();
    EXPECT_EQ(win->templist2->GetFocusedItem(), france + 1);
    EXPECT_EQ(rows(win->templist), platform::tz::zones_of_country(*platform::countries::code_of(next)));
    EXPECT_TRUE(has_focus(win->templist2));
}

TEST_F(add_clock, activating_a_zone_adds_it_as_the_last_clock_and_returns) {
    open_add();
    const long france = row_of("France");
    win->templist2->Focus(france);
    win->templist2->Select(france);
    // Relisting put the focus on row 0, France's only zone, so Enter activates Europe/Paris
    // without an arrow key.
    focus(win->templist);
    key(WXK_RETURN);
    // Europe/Paris is there already and is added again: duplicates are kept, and the new one goes
    // last.
    EXPECT_EQ(persk::clocks, (strings{"Europe/Paris", "Asia/Tokyo", "Europe/Paris"}));
    EXPECT_EQ(rows(win->clocks), persk::clocks);
    EXPECT_EQ(win->clocks->GetColumnHeading(0), "Your clocks.");
    // The first clock gets the focus, not the one just added in row 2.
    EXPECT_EQ(win->clocks->GetFocusedItem(), 0);
    EXPECT_TRUE(win->clocks->IsSelected(0));
    EXPECT_EQ(win->temppanel, nullptr);
    EXPECT_TRUE(win->timepanel->IsShown());
    EXPECT_EQ(persk::which, "Clock.");
    EXPECT_EQ(win->info2->GetFocusedItem(), 1);
    gui_test::pump_until([&] { return has_focus(win->clocks); });
    EXPECT_TRUE(has_focus(win->clocks));
    // This is the fixture's `zone_time`, 14:05:09, and not its `local`, 14:37:00.
    EXPECT_EQ(win->temptime->GetValue(), "14:05:09");
}

// France is chosen first to leave a zone behind. If it outlived the move to Bouvet Island, Enter
// would add a third clock, Europe/Paris.
TEST_F(add_clock, after_a_country_without_zones_no_other_countrys_zone_can_be_added) {
    open_add();
    const long france = row_of("France");
    win->templist2->Focus(france);
    win->templist2->Select(france);
    const long bouvet = row_of("Bouvet Island");
    win->templist2->Focus(bouvet);
    win->templist2->Select(bouvet);
    focus(win->templist);
    key(WXK_RETURN);
    EXPECT_EQ(persk::clocks, (strings{"Europe/Paris", "Asia/Tokyo"}));
    EXPECT_NE(win->temppanel, nullptr);
}

TEST_F(add_clock, close_adds_nothing_and_returns_to_the_clocks) {
    open_add();
    press(button(win->temppanel, "Close."));
    EXPECT_EQ(persk::clocks, (strings{"Europe/Paris", "Asia/Tokyo"}));
    EXPECT_EQ(win->temppanel, nullptr);
    EXPECT_TRUE(win->timepanel->IsShown());
    gui_test::pump_until([&] { return has_focus(win->clocks); });
    EXPECT_TRUE(has_focus(win->clocks));
}

TEST_F(add_clock, before_the_names_are_built_the_screen_is_empty_but_closes) {
    // Has to come after SetUp, which fills the list, and before the screen reads it.
    persk::cnames.clear();
    open_add();
    EXPECT_EQ(win->templist2->GetItemCount(), 0);
    EXPECT_EQ(win->templist->GetItemCount(), 0);
    EXPECT_EQ(win->templist->GetColumnHeading(0), "timezones.");
    press(button(win->temppanel, "Close."));
    EXPECT_EQ(win->temppanel, nullptr);
    EXPECT_TRUE(win->timepanel->IsShown());
}

TEST_F(add_clock, ctrl_a_opens_it_on_the_clock_screen_once) {
    open({"Europe/Paris", "Asia/Tokyo"});
    focus(win->clocks);
    key('a', wxMOD_CONTROL);
    ASSERT_NE(win->temppanel, nullptr);
    wxPanel* first = win->temppanel;
    key('a', wxMOD_CONTROL);
    EXPECT_EQ(win->temppanel, first);
    size_t panels = 0;
    // Each shown panel directly under the window adds 1 and a hidden one 0, so a second add screen
    // laid over the first would give 2.
    for (wxWindow* child : win->GetChildren()) panels += child->IsShown() && dynamic_cast<wxPanel*>(child);
    EXPECT_EQ(panels, 1u);
}

}  // namespace
