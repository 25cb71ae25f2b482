// The stopwatch: its two states, laps counted from the start, and the results text.
#include <wx/stattext.h>

#include "gui/clock_fixture.hpp"

namespace {

struct stopwatch : clock_test::clock_window {
    void open_stopwatch() {
        open({"Europe/Paris", "Asia/Tokyo"});
        press(button(win->timepanel, "Stopwatch."));
        ASSERT_NE(win->stopwatchpanel, nullptr);
    }
    void start_or_stop(double at) {
        epoch = at;
        press(win->ss);
    }
    void lap(double at) {
        epoch = at;
        ASSERT_TRUE(win->browse2->IsEnabled());
        press(win->browse2);
    }
};

TEST_F(stopwatch, opens_idle) {
    open_stopwatch();
    EXPECT_FALSE(win->timepanel->IsShown());
    std::vector<std::string> made;
    for (wxWindow* child : win->stopwatchpanel->GetChildren()) {
        made.push_back(dynamic_cast<wxTextCtrl*>(child) ? "field " + child->GetName().utf8_string()
                                                        : child->GetLabel().utf8_string());
    }
    EXPECT_EQ(made, (std::vector<std::string>{"Start.", "Lap.", "Information.", "field Results.", "Close."}));
    EXPECT_EQ(win->ss->GetLabel(), "Start.");
    EXPECT_FALSE(win->browse2->IsEnabled());
    EXPECT_EQ(win->results->GetValue(), "Nothing yet.");
    EXPECT_TRUE(win->results->IsMultiLine());
    EXPECT_FALSE(win->results->IsEditable());
    gui_test::pump_until([&] { return has_focus(win->ss); });
    EXPECT_TRUE(has_focus(win->ss));
}

TEST_F(stopwatch, laps_are_counted_from_the_start_and_shown_at_the_stop) {
    open_stopwatch();
    start_or_stop(1000.0);
    EXPECT_EQ(win->ss->GetLabel(), "Stop.");
    EXPECT_TRUE(win->browse2->IsEnabled());
    lap(1002.5);
    lap(1007.0);
    // Laps change nothing on the screen.
    EXPECT_EQ(win->results->GetValue(), "Nothing yet.");
    EXPECT_EQ(persk::timer.laps, (std::vector<double>{2.5, 7.0}));
    start_or_stop(1010.0);
    EXPECT_EQ(win->results->GetValue(), "Time: 10.0 Seconds.\n1: 2.5 seconds.\n2: 7.0 seconds.\n");
    EXPECT_EQ(win->ss->GetLabel(), "Start.");
    EXPECT_FALSE(win->browse2->IsEnabled());
    gui_test::pump_until([&] { return has_focus(win->results); });
    EXPECT_TRUE(has_focus(win->results));
    EXPECT_EQ(win->results->GetInsertionPoint(), 0);
}

TEST_F(stopwatch, a_stop_without_laps_writes_one_line_and_a_new_run_starts_from_zero) {
    open_stopwatch();
    start_or_stop(100.0);
    lap(100.25);
    start_or_stop(1e17 + 100.0);  // the system clock set far ahead during the run
    EXPECT_EQ(win->results->GetValue(), "Time: 1e+17 Seconds.\n1: 0.25 seconds.\n");

    start_or_stop(2000.0);
    EXPECT_TRUE(persk::timer.laps.empty());
    // The results of the last run stay until the next stop.
    EXPECT_EQ(win->results->GetValue(), "Time: 1e+17 Seconds.\n1: 0.25 seconds.\n");
    start_or_stop(2000.00001);
    EXPECT_EQ(win->results->GetValue(), "Time: 9.999999974752427e-06 Seconds.\n");
}

TEST_F(stopwatch, closing_while_running_abandons_the_run) {
    open_stopwatch();
    start_or_stop(50.0);
    lap(55.0);
    press(button(win->stopwatchpanel, "Close."));
    EXPECT_EQ(win->stopwatchpanel, nullptr);
    EXPECT_TRUE(win->timepanel->IsShown());
    EXPECT_EQ(persk::which, "Clock.");
    gui_test::pump_until([&] { return has_focus(win->info2); });
    EXPECT_TRUE(has_focus(win->info2));
    EXPECT_EQ(win->info2->GetFocusedItem(), 1);
    EXPECT_EQ(persk::timer.start, 50.0);

    press(button(win->timepanel, "Stopwatch."));
    EXPECT_EQ(win->ss->GetLabel(), "Start.");
    EXPECT_FALSE(win->browse2->IsEnabled());
    EXPECT_EQ(win->results->GetValue(), "Nothing yet.");
    start_or_stop(60.0);
    start_or_stop(64.0);
    EXPECT_EQ(win->results->GetValue(), "Time: 4.0 Seconds.\n");
}

TEST_F(stopwatch, the_keyboard_works_it) {
    open_stopwatch();
    focus(win->ss);
    epoch = 10.0;
    key(WXK_SPACE);
    EXPECT_EQ(win->ss->GetLabel(), "Stop.");
    epoch = 13.0;
    key(WXK_SPACE);
    EXPECT_EQ(win->results->GetValue(), "Time: 3.0 Seconds.\n");
}

}  // namespace
