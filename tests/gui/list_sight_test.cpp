// The selected row in sight: every list shown by a screen or sub-screen shows its focused (and
// selected) row whole, below its heading, when it first shows, on a second visit, at the window
// sizes users have, and after its rows are refilled.
#include <mutex>
#include <string>
#include <vector>

#include "dalvo/event_record.hpp"
#include "dalvo/repetition.hpp"
#include "fakes/fake_google.hpp"
#include "fakes/signed_in.hpp"
#include "gui/list_sight.hpp"
#include "gui/subscreen_walk.hpp"
#include "gui/support/window_fixture.hpp"
#include "persk/fake_event.hpp"

namespace {

using gui_test::focused_row_out_of_sight;
using gui_test::shown_lists;
using gui_test::until_lists_drawn;

struct window_size {
    int width, height;
};

const window_size user_sizes[] = {{1280, 1024}, {1024, 768}};

class list_sight : public gui_test::window_fixture {
protected:
    void SetUp() override {
        gui_test::without_animations();
        window_fixture::SetUp();
        window->fix_events_work = [] {};
        // Late in the year, the day and the hour: the rows focused at first lie far down their
        // lists (months, days, hours, minutes), as do the last choices of the Settings lists.
        set_time(gui_test::reading(2024, 12, 28, 23, 45, 30));
        persk::alarmsound = persk::sounds.back();
        persk::bongsound = persk::sounds.back();
        persk::bong = dalvo::chime_rules().back();
        {
            std::lock_guard lock(persk::state_mutex);
            persk::cnames.clear();
            for (int n = 100; n < 349; ++n) persk::cnames.push_back("Country " + std::to_string(n));
        }
        google.add_calendar("me@example.com", "Mine");
        google.add_calendar("team@group.calendar.google.com", "A team calendar");
        persk::gao = fakes::signed_in_google(google);
        persk::calendars.google.second = {"me@example.com", "team@group.calendar.google.com"};
        std::lock_guard lock(persk::events_mutex);
        for (int n = 0; n < 40; ++n) {
            persk::events.push_back(dalvo::new_event(2025, 1 + n % 12, 1 + n % 28, n % 24, 0, "Category " + std::to_string(n),
                                                     persk::tlist[0], "Event " + std::to_string(n), "None.",
                                                     {false, false, false}, {}, "", ""));
        }
    }
    void TearDown() override {
        persk::gao.reset();
        persk::calendars = {};
        window_fixture::TearDown();
        std::lock_guard lock(persk::state_mutex);
        persk::cnames.clear();
    }

    // Every shown list of the panel shows its focused row; returns how many lists have one.
    int expect_focused_rows_in_sight(wxWindow* panel) {
        until_lists_drawn(panel);
        int checked = 0;
        for (platform::report_list* list : shown_lists(panel)) {
            if (list->GetFocusedItem() < 0) continue;
            ++checked;
            EXPECT_EQ(focused_row_out_of_sight(list), "");
        }
        return checked;
    }

    fakes::fake_google google;
};

TEST_F(list_sight, every_list_shows_its_selected_row_when_each_screen_and_sub_screen_shows_and_on_a_second_visit) {
    for (const window_size size : user_sizes) {
        for (int visit = 1; visit <= 2; ++visit) {
            for (const auto& place : gui_test::every_place()) {
                SCOPED_TRACE(place.name + " at " + std::to_string(size.width) + "x" + std::to_string(size.height) +
                             ", visit " + std::to_string(visit));
                place.open(*window);
                wxWindow* panel = place.panel(*window);
                ASSERT_NE(panel, nullptr);
                // As it first shows, at the size the screen itself asks for ...
                expect_focused_rows_in_sight(panel);
                // ... and once the window takes the user's size.
                window->SetSize(size.width, size.height);
                window->Layout();
                expect_focused_rows_in_sight(panel);
            }
        }
    }
}

TEST_F(list_sight, the_lists_that_open_with_a_row_chosen_far_down_show_it) {
    // Where each of these opens, its lists hold a focused row; the count keeps the test honest.
    struct place_lists {
        const char* name;
        int at_least;
    };
    const place_lists expected[] = {{"Settings.", 3},    {"Calendar.", 4},       {"Clock.", 1},
                                    {"add a clock", 1},  {"add alarm", 2},       {"add timer", 1},
                                    {"wizard date and time", 5}};
    for (const auto& place : gui_test::every_place()) {
        for (const place_lists& each : expected) {
            if (place.name != each.name) continue;
            SCOPED_TRACE(place.name);
            place.open(*window);
            window->SetSize(1024, 768);
            EXPECT_GE(expect_focused_rows_in_sight(place.panel(*window)), each.at_least);
        }
    }
}

TEST_F(list_sight, the_calendar_lists_show_their_rows_after_each_refill) {
    gui_test::show_screen(*window, "Calendar.");
    window->SetSize(1024, 768);
    window->Layout();
    for (const char* year : {"2031", "9999", "1", "2024"}) {
        SCOPED_TRACE(year);
        window->changeyear(persk::fake_event(year));
        for (long month : {11L, 0L, 6L}) {
            window->months->Focus(month);
            window->months->Select(month);
            window->days->Focus(window->days->GetItemCount() - 1);
            window->days->Select(window->days->GetItemCount() - 1);
            EXPECT_GE(expect_focused_rows_in_sight(window->calendarpanel), 4);
        }
    }
}

TEST_F(list_sight, the_events_list_shows_its_row_after_a_switch_of_view) {
    gui_test::show_screen(*window, "Events.");
    window->SetSize(1024, 768);
    window->Layout();
    window->change_view(persk::fake_event("Category View."));
    const long last = window->categories->GetItemCount() - 1;
    ASSERT_GT(last, 20);
    window->categories->Focus(last);
    window->categories->Select(last);
    EXPECT_GE(expect_focused_rows_in_sight(window->eventspanel), 3);
    window->change_view(persk::fake_event("Date View."));
    EXPECT_GE(expect_focused_rows_in_sight(window->eventspanel), 3);
}

}  // namespace
