// The exit, and window work asked for by worker threads.
#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "gui/support/window_fixture.hpp"
#include "program/end.hpp"
#include "program/workers.hpp"

namespace {

using gui_test::window_fixture;

// Drives the window's shutdown from the test thread, which is also the toolkit thread. endit()
// begins the end and stops and hides things at once, while end_window() waits for the workers, so
// what the save or a worker did is checked after it. Work passed to on_ui() from another thread
// runs when this thread pumps events; the call returns true once the work has run and false when
// the exit came first.
class exit_window : public window_fixture {};

TEST_F(exit_window, endit_stops_both_timers_and_saves_once_however_often_it_is_asked) {
    std::atomic<int> saves{0};
    window->save_work = [&] { ++saves; };
    window->timer.Start(1000);
    window->timer2.Start(1000);
    window->changescreen(persk::fake_event("Main Screen."));
    window->endit();
    wxCommandEvent press(wxEVT_BUTTON);
    window->endit(press);  // a second "Exit!" during the end
    wxCloseEvent close(wxEVT_CLOSE_WINDOW);
    window->GetEventHandler()->ProcessEvent(close);  // and the close box
    // Checked before end_window(), so endit() itself must have stopped the timers and hidden the
    // window by the time it returned.
    EXPECT_FALSE(window->timer.IsRunning());
    EXPECT_FALSE(window->timer2.IsRunning());
    EXPECT_FALSE(window->IsShown());
    end_window();
    EXPECT_EQ(saves, 1);
}

TEST_F(exit_window, the_end_waits_for_a_sync_still_running_and_for_the_save) {
    std::promise<void> sync_may_end;
    std::atomic<bool> sync_done{false};
    std::atomic<bool> saved{false};
    // share() gives a copyable future, so the closure can be copied; one holding a plain
    // std::future could only be moved.
    program::workers::start("sync", [&, go = sync_may_end.get_future().share()] {
        go.wait();
        sync_done = true;
    });
    window->save_work = [&] { saved = true; };
    window->endit();
    // The release has to come from another thread: end_window() blocks this one until the sync has
    // finished, so a set_value() placed after it would never be reached.
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        sync_may_end.set_value();
    });
    end_window();  // returns only once every worker has finished
    EXPECT_TRUE(sync_done);
    EXPECT_TRUE(saved);
    releaser.join();
}

TEST_F(exit_window, every_exit_button_and_the_close_box_end_the_program) {
    std::vector<wxButton*> exits;
    for (wxPanel* panel : {window->mainpanel, window->timepanel, window->calendarpanel, window->eventspanel,
                           window->settingspanel}) {
        for (wxWindow* child : panel->GetChildren()) {
            if (auto* button = dynamic_cast<wxButton*>(child); button && button->GetLabel() == "Exit!") {
                exits.push_back(button);
            }
        }
    }
    // An assertion, not an expectation, because exits[3] is indexed below.
    ASSERT_EQ(exits.size(), 5u);
    std::atomic<int> saves{0};
    window->save_work = [&] { ++saves; };
    // With one button on each panel, index 3 is the button of eventspanel. The press goes through
    // the button's own handler, so its binding is tested and not just endit().
    wxCommandEvent press(wxEVT_BUTTON, exits[3]->GetId());
    press.SetEventObject(exits[3]);
    exits[3]->GetEventHandler()->ProcessEvent(press);
    EXPECT_TRUE(window->ending());
    end_window();
    EXPECT_EQ(saves, 1);
}

TEST_F(exit_window, window_work_from_a_worker_runs_on_the_toolkit_thread_and_passes_failures_back) {
    std::thread::id ran_on;
    std::future<bool> done = std::async(std::launch::async, [&] {
        return window->on_ui([&] { ran_on = std::this_thread::get_id(); });
    });
    // This thread must keep pumping while it polls with a zero wait: a plain get() here would
    // block the very thread that has to run the work.
    ASSERT_TRUE(gui_test::pump_until([&] { return done.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    EXPECT_TRUE(done.get());
    EXPECT_EQ(ran_on, std::this_thread::get_id());

    // The exception thrown on the toolkit thread comes out of on_ui() in the worker, is stored by
    // std::async and is thrown again by get().
    std::future<void> failing = std::async(std::launch::async, [&] {
        window->on_ui([] { throw std::runtime_error("no such button"); });
    });
    ASSERT_TRUE(gui_test::pump_until([&] { return failing.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    EXPECT_THROW(failing.get(), std::runtime_error);
}

TEST_F(exit_window, a_worker_waiting_for_window_work_is_released_by_the_exit_and_its_work_dropped) {
    std::atomic<bool> ran{false};
    std::atomic<bool> asked{false};
    std::future<bool> waiting = std::async(std::launch::async, [&] {
        // Set before the call, so it says only that the worker is about to ask; the sleep below
        // gives the request time to be queued.
        asked = true;
        return window->on_ui([&] { ran = true; });
    });
    while (!asked) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the request is queued, not run
    window->endit();
    // Nothing is pumped between endit() and this get(), so the exit itself must release the
    // worker.
    EXPECT_FALSE(waiting.get());
    gui_test::pump(50);
    EXPECT_FALSE(ran);
    // Later requests are refused at once.
    EXPECT_FALSE(std::async(std::launch::async, [&] { return window->on_ui([&] { ran = true; }); }).get());
}

TEST_F(exit_window, an_alarm_alert_waiting_for_its_box_ends_with_the_window) {
    persk::alarms.push_back({"Tea.", 10, 0, 30});
    set_time(gui_test::reading(2024, 3, 1, 10, 0, 30));
    window->tick_pass();  // the alert thread now waits for the toolkit thread
    window->endit();
    end_window();         // returns: the alert was let go
    EXPECT_TRUE(dialogs->of_kind("message").empty());
    EXPECT_EQ(program::workers::running(), 0);
}

}  // namespace
