// The cost of one pass of the main window's clock tick: an ordinary second with the window hidden
// and with the Main Screen shown (its Time and Status fields rewritten on the screen), and the
// first pass of a minute (reminder scan, upkeep with nothing past, Calendar days and Events list
// refills), at 1,000, 10,000 and 100,000 events. Run by hand under a display: xvfb-run -a build/bin/tick_bench
#include <benchmark/benchmark.h>

#include <mutex>
#include <string>

#include "bench_window.hpp"
#include "persk/persk.hpp"
#include "program/mywin.hpp"
#include "spread_events.hpp"

namespace {

void fill_events(int count) {
    auto events = bench::spread_events(count);
    std::lock_guard lock(persk::events_mutex);
    persk::events = std::move(events);
}

platform::tz::local_time at(int minute, int second) {
    platform::tz::local_time reading;
    reading.year = 2030;
    reading.month = 6;
    reading.day = 14;
    reading.hour = 12;
    reading.minute = minute;
    reading.second = second;
    reading.weekday = 4;
    return reading;
}

// The window is never shown here: the fields keep their texts off the screen.
void ordinary_second(benchmark::State& state) {
    fill_events(static_cast<int>(state.range(0)));
    bench::bench_window ticking;
    int second = 1;
    ticking.window->read_clock = [&] { return at(30, second); };
    persk::last_reminder = 30;
    for (auto _ : state) {
        second = second % 59 + 1;
        ticking.window->tick_pass();
    }
    state.counters["boxes"] = ticking.dialogs->shown;
}

// The Main Screen shown: each pass puts the new Time and Status texts on the screen (the drawing
// itself follows when the toolkit is idle, outside the pass).
void ordinary_second_shown(benchmark::State& state) {
    fill_events(static_cast<int>(state.range(0)));
    bench::bench_window ticking;
    ticking.window->changescreen(persk::fake_event("Main Screen."));
    int second = 1;
    double epoch = 1e9;
    ticking.window->read_clock = [&] { return at(30, second); };
    ticking.window->read_epoch = [&] { return epoch; };
    persk::last_reminder = 30;
    for (auto _ : state) {
        second = second % 59 + 1;
        epoch += 1;  // the Status countdown changes too
        ticking.window->tick_pass();
    }
    state.counters["boxes"] = ticking.dialogs->shown;
}

void minute_boundary(benchmark::State& state) {
    fill_events(static_cast<int>(state.range(0)));
    bench::bench_window ticking;
    ticking.window->read_clock = [] { return at(30, 0); };
    ticking.window->change_view("Date View.");
    for (auto _ : state) {
        persk::last_reminder = -1;  // every pass is the first of its minute
        ticking.window->tick_pass();
    }
    state.counters["boxes"] = ticking.dialogs->shown;
}

BENCHMARK(ordinary_second)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(ordinary_second_shown)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(minute_boundary)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return bench::run_in_toolkit(argc, argv);
}
