// The cost of one pass of the main window's clock tick: an ordinary second, and the first pass of
// a minute (reminder scan, upkeep with nothing past, Calendar days and Events list refills), at
// 1,000, 10,000 and 100,000 events. Run by hand under a display: xvfb-run -a build/bin/tick_bench
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include <wx/app.h>
#include <wx/init.h>

#include "persk/persk.hpp"
#include "program/modal.hpp"
#include "program/mywin.hpp"
#include "spread_events.hpp"

namespace {

// Nothing is due in these runs; a box would be a fault of the set-up, so it is counted.
class no_dialogs : public program::modal {
public:
    int message(const std::string&, const std::string&, long) override {
        ++shown;
        return wxOK;
    }
    std::string prompt(const std::string&, const std::string&, bool) override { return {}; }
    std::optional<std::string> open_file(const std::string&, const std::string&) override { return std::nullopt; }
    std::optional<std::string> choose_folder(const std::string&) override { return std::nullopt; }
    bool open_browser(const std::string&) override { return false; }
    int shown = 0;
};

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

struct tick_window {
    tick_window() {
        dialogs = std::make_shared<no_dialogs>();
        program::install_dialogs(dialogs);
        persk::path = "/nonexistent-merivane-bench";
        persk::main_clock = "UTC";
        persk::clocks = {"UTC"};
        persk::sync_time = 1e18;  // no sync starts
        window = new Mywin(nullptr, "tick bench");
        persk::cl = window;
        window->timer.Stop();
        window->timer2.Stop();
        window->save_work = [] {};
        window->store_loaded = [] { return true; };
    }
    ~tick_window() {
        persk::cl = nullptr;
        window->Destroy();
        wxTheApp->ProcessIdle();
        program::install_dialogs(nullptr);
    }
    Mywin* window;
    std::shared_ptr<no_dialogs> dialogs;
};

void ordinary_second(benchmark::State& state) {
    fill_events(static_cast<int>(state.range(0)));
    tick_window ticking;
    int second = 1;
    ticking.window->read_clock = [&] { return at(30, second); };
    persk::last_reminder = 30;
    for (auto _ : state) {
        second = second % 59 + 1;
        ticking.window->tick_pass();
    }
    state.counters["boxes"] = ticking.dialogs->shown;
}

void minute_boundary(benchmark::State& state) {
    fill_events(static_cast<int>(state.range(0)));
    tick_window ticking;
    ticking.window->read_clock = [] { return at(30, 0); };
    ticking.window->change_view("Date View.");
    for (auto _ : state) {
        persk::last_reminder = -1;  // every pass is the first of its minute
        ticking.window->tick_pass();
    }
    state.counters["boxes"] = ticking.dialogs->shown;
}

BENCHMARK(ordinary_second)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(minute_boundary)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

class bench_app : public wxApp {
public:
    bool OnInit() override { return true; }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    wxApp::SetInstance(new bench_app);
    if (!wxEntryStart(argc, argv)) return 1;
    wxTheApp->CallOnInit();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    wxEntryCleanup();
    return 0;
}
