// The stopwatch: its two states, laps counted from the start, and the results text.
#include <algorithm>
#include <memory>

#include <gtk/gtk.h>
#include <wx/stattext.h>

#include "gui/clock_fixture.hpp"

namespace {

struct stopwatch : clock_test::clock_window {
    void open_stopwatch() {
        open({"Europe/Paris", "Asia/Tokyo"});
        // The window the user works in: its focus moves are told to screen readers.
        win->Raise();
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
    EXPECT_TRUE(gui_test::pump_until([&] { return win->results->GetInsertionPoint() == 0; }));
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

// What a screen reader hears of the results box at a stop, in order. A caret move told before the
// focus makes it take the box for focused without a word and then pass over the focus itself: the
// first stop of a fresh stopwatch was not read.
struct heard_of_box {
    std::vector<std::string> said;
    static void caret(AtkObject*, gint offset, gpointer self) {
        static_cast<heard_of_box*>(self)->said.push_back("caret " + std::to_string(offset));
    }
    static void state(AtkObject*, const char* name, gboolean on, gpointer self) {
        if (on && std::string(name) == "focused") static_cast<heard_of_box*>(self)->said.push_back("focused");
    }
    bool told_focus() const { return std::find(said.begin(), said.end(), "focused") != said.end(); }
};

TEST_F(stopwatch, every_stop_tells_the_focus_on_the_results_before_any_move_of_their_caret) {
    open_stopwatch();
    ASSERT_TRUE(gui_test::pump_until([&] { return win->IsActive(); }));
    AtkObject* box = gtk_widget_get_accessible(win->results->GetConnectWidget());
    ASSERT_NE(box, nullptr);
    heard_of_box heard;
    const gulong on_caret = g_signal_connect(box, "text-caret-moved", G_CALLBACK(heard_of_box::caret), &heard);
    const gulong on_state = g_signal_connect(box, "state-change", G_CALLBACK(heard_of_box::state), &heard);
    const std::shared_ptr<void> disconnect(nullptr, [&](void*) {
        g_signal_handler_disconnect(box, on_caret);
        g_signal_handler_disconnect(box, on_state);
    });
    // The first stop, a later one, and one after the user moved the caret in the results.
    for (const std::string stop : {"first", "second", "after a caret moved"}) {
        SCOPED_TRACE(stop);
        if (stop == "after a caret moved") {
            focus(win->results);
            win->results->SetInsertionPointEnd();
        }
        // Start. is pressed from the keyboard, so it has the focus.
        focus(win->ss);
        start_or_stop(epoch + 1.0);
        gui_test::pump(50);
        heard.said.clear();
        start_or_stop(epoch + 2.5);
        ASSERT_TRUE(gui_test::pump_until([&] { return heard.told_focus(); }));
        gui_test::pump(50);
        EXPECT_EQ(heard.said.front(), "focused") << testing::PrintToString(heard.said);
        EXPECT_EQ(win->results->GetInsertionPoint(), 0);
        EXPECT_EQ(win->results->GetValue(), "Time: 2.5 Seconds.\n");
    }
}

}  // namespace
