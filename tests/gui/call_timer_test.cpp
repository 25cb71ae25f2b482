// Timers that call their work themselves: once or again and again, started afresh from their own
// work as the tick is, and followed by the toolkit's idle pass only where it is wanted. The event
// loop is run by hand here, one dispatch at a time, so that what follows a call is seen exactly.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <stdexcept>

#include <glib.h>
#include <wx/app.h>

#include "platform/call_timer.hpp"

namespace {

struct call_timer : ::testing::Test {
    int idle_passes = 0;
    std::function<void(wxIdleEvent&)> count_idle = [this](wxIdleEvent& event) {
        ++idle_passes;
        event.Skip();
    };

    void SetUp() override {
        settle();
        wxTheApp->Bind(wxEVT_IDLE, count_idle);
        idle_passes = 0;
    }
    void TearDown() override { wxTheApp->Unbind(wxEVT_IDLE, count_idle); }

    // Dispatches whatever is ready, the toolkit's idle pass included, until nothing is.
    static void settle() {
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
    }
    // Blocks in the event loop until `done` holds.
    static void run_until(const std::function<bool()>& done) {
        while (!done()) g_main_context_iteration(nullptr, TRUE);
    }
};

TEST_F(call_timer, a_timer_calls_once_or_until_stopped_and_goes_on_when_its_work_starts_it_again) {
    platform::call_timer timer;
    int calls = 0;
    timer.on_time([&] { ++calls; });
    timer.StartOnce(1);
    EXPECT_TRUE(timer.IsRunning());
    EXPECT_TRUE(timer.IsOneShot());
    EXPECT_EQ(timer.GetInterval(), 1);
    run_until([&] { return calls == 1; });
    EXPECT_FALSE(timer.IsRunning());

    // The tick's way: each call starts the next.
    timer.on_time([&] {
        if (++calls < 4) timer.StartOnce(1);
    });
    timer.StartOnce(1);
    run_until([&] { return calls == 4; });
    EXPECT_FALSE(timer.IsRunning());

    timer.on_time([&] {
        if (++calls == 7) timer.Stop();
    });
    timer.Start(1);
    EXPECT_FALSE(timer.IsOneShot());
    run_until([&] { return calls == 7; });
    EXPECT_FALSE(timer.IsRunning());
    timer.StartOnce(1);
    timer.Stop();  // stopped before it came due: never called
    settle();
    EXPECT_EQ(calls, 7);
}

TEST_F(call_timer, the_toolkits_idle_pass_follows_a_call_only_where_it_is_wanted) {
    const struct {
        const char* case_name;
        std::optional<bool> wanted;  // empty: no answer given
        bool idle_pass;
    } cases[] = {
        {"no answer", std::nullopt, true},
        {"wanted (a window shown)", true, true},
        {"not wanted (a window hidden)", false, false},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.case_name);
        platform::call_timer timer;
        bool called = false;
        timer.on_time([&] { called = true; });
        if (each.wanted) timer.idle_after([&] { return *each.wanted; });
        settle();
        idle_passes = 0;
        timer.StartOnce(1);
        run_until([&] { return called; });
        settle();
        EXPECT_EQ(idle_passes > 0, each.idle_pass);
    }
}

TEST_F(call_timer, a_failing_call_ends_there_and_the_timer_goes_on) {
    platform::call_timer timer;
    int calls = 0;
    timer.on_time([&] {
        if (++calls == 1) throw std::runtime_error("one bad second");
    });
    timer.Start(1);
    run_until([&] { return calls == 3; });
    timer.Stop();
}

}  // namespace
