// The event store at 1,000, 10,000 and 100,000 events, each figure beside its baseline:
// cleanup against a plain stable sort of the same records, the events.dat save and load against
// nlohmann's own CBOR encode and decode of the same value.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <tuple>

#include <nlohmann/json.hpp>
#include <unistd.h>

#include "dalvo/codec.hpp"
#include "dalvo/data_files.hpp"
#include "dalvo/day_events.hpp"
#include "dalvo/fix_events.hpp"
#include "dalvo/ordering.hpp"
#include "persk/persk.hpp"
#include "platform/paths.hpp"

namespace {

// A store as a user builds it: events over a few years, some repeating, a few duplicates.
std::vector<persk::event_record> make_events(int count) {
    // The fixed seed gives the same records for the same count on every call, so a benchmark and
    // its baseline work on identical data.
    std::mt19937 random(42);
    // Three of the seven entries are all zeros, so an even pick gives a plain entry to about 43%
    // of the records.
    const persk::repeat_steps repeats[] = {
        {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 1, 0, 0}, {0, 0, 7, 0, 0}, {0, 1, 0, 0, 0}, {1, 0, 0, 0, 0}};
    const char* titles[] = {"Dentist", "Stand-up", "Call mum", "Gym", "Team lunch", "Pay rent", "Birthday"};
    std::vector<persk::event_record> events;
    events.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        persk::event_record r;
        r.year = 2030 + static_cast<int>(random() % 5);
        r.month = 1 + static_cast<int>(random() % 12);
        r.day = 1 + static_cast<int>(random() % 28);
        r.hour = static_cast<int>(random() % 24);
        r.minute = static_cast<int>(random() % 60);
        r.category = "Category " + std::to_string(random() % 20);
        r.alarmtype = "Single.";
        r.reminders = {true, false, true};
        r.confirmed = "attending";
        r.datestr = "Friday, March 1st, 2030";
        r.org = "You.";
        r.repeat = repeats[random() % std::size(repeats)];
        // Seven titles and 500 numbers allow at most 3,500 different texts, so the larger stores
        // hold many records that share a text and differ in date or time.
        r.text = std::string(titles[random() % std::size(titles)]) + " " + std::to_string(i % 500);
        if (i % 10 == 0) r.gc = {{"primary", "event" + std::to_string(i)}};
        // Records 51, 101, 151 and so on become full copies of the one before. That one has an
        // index divisible by 10, so the copy carries the same link: record 51 repeats "event50".
        // Record 1 is left alone. The random draws are already spent here, so the copying does not
        // shift later records.
        if (i % 50 == 1 && i > 1) r = events[static_cast<std::size_t>(i - 1)];
        events.push_back(std::move(r));
    }
    return events;
}

// An item is one stored event, however many queries or passes a round makes over the store.
void per_event(benchmark::State& state) {
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void cleanup(benchmark::State& state) {
    const auto events = make_events(static_cast<int>(state.range(0)));
    {
        // One run on a throwaway copy, outside the timed loop, keeps first-call costs out of the
        // figures.
        auto warm = events;
        dalvo::cleanup_in(warm);
    }
    for (auto _ : state) {
        state.PauseTiming();
        // Each round needs a fresh unsorted copy, since the call changes the list in place. Making
        // it is off the clock; freeing it at the end of the round is timed, here and in the
        // sorting baseline.
        auto list = events;
        state.ResumeTiming();
        dalvo::cleanup_in(list);
        benchmark::DoNotOptimize(list.data());
    }
    per_event(state);
}

void stable_sort_baseline(benchmark::State& state) {
    const auto events = make_events(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        auto list = events;
        state.ResumeTiming();
        std::stable_sort(list.begin(), list.end(), [](const persk::event_record& a, const persk::event_record& b) {
            // The tuples hold references, so no text is copied per comparison. Duplicates compare
            // equal and stay in the list.
            return std::tie(a.year, a.month, a.day, a.hour, a.minute, a.text) <
                   std::tie(b.year, b.month, b.day, b.hour, b.minute, b.text);
        });
        benchmark::DoNotOptimize(list.data());
    }
    per_event(state);
}

void sort_events(benchmark::State& state) {
    const auto events = make_events(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        auto list = events;
        state.ResumeTiming();
        dalvo::sort_events_in(list);
        benchmark::DoNotOptimize(list.data());
    }
    per_event(state);
}

void fix_events_nothing_past(benchmark::State& state) {
    auto list = make_events(static_cast<int>(state.range(0)));
    // The earliest record is in 2030, so with a present of 1 January 2024 nothing has passed. That
    // lets every round reuse one list without copying it.
    platform::tz::local_time past;
    past.year = 2024;
    past.month = past.day = 1;
    for (auto _ : state) {
        dalvo::fix_events_in(list, [&] { return past; });
        benchmark::DoNotOptimize(list.data());
    }
    per_event(state);
}

void count_events_month(benchmark::State& state) {
    {
        // The lock covers only the filling of the shared store and is released before the timed
        // loop.
        std::lock_guard lock(persk::events_mutex);
        persk::events = make_events(static_cast<int>(state.range(0)));
    }
    for (auto _ : state) {
        int total = 0;
        // One query per day, 31 a round. Sample years run from 2030 to 2034, so about one record
        // in 60 is dated in this month, none of them after the 28th.
        for (int day = 1; day <= 31; ++day) total += dalvo::count_events(2032, 3, day);
        benchmark::DoNotOptimize(total);
    }
    per_event(state);
}

// What the Calendar screen's days list does: one pass for the whole month.
void count_events_whole_month(benchmark::State& state) {
    {
        std::lock_guard lock(persk::events_mutex);
        persk::events = make_events(static_cast<int>(state.range(0)));
    }
    // The qualified name picks the library's function, not the benchmark of the same name above.
    for (auto _ : state) benchmark::DoNotOptimize(dalvo::count_events_month(2032, 3));
    per_event(state);
}

void events_file_save_load(benchmark::State& state) {
    const auto events = make_events(static_cast<int>(state.range(0)));
    // The process id in the name keeps two runs at once from writing to the same file.
    const auto file = std::filesystem::temp_directory_path() / ("merivane-bench-" + std::to_string(::getpid()) + ".dat");
    auto round = [&] {
        // The figure includes the disk write and read, while the CBOR baseline stays in memory.
        platform::paths::write_file_atomically(file, dalvo::codec::encode_events(events));
        auto loaded = dalvo::codec::decode_events(platform::paths::read_file(file));
        benchmark::DoNotOptimize(loaded->data());
    };
    round();
    for (auto _ : state) round();
    std::filesystem::remove(file);
    per_event(state);
}

void cbor_encode_decode_baseline(benchmark::State& state) {
    const auto events = make_events(static_cast<int>(state.range(0)));
    // Decoding the store's own encoding gives the baseline the very same value, with its keys in
    // the same order.
    const auto value = nlohmann::ordered_json::from_cbor(dalvo::codec::encode_events(events));
    auto round = [&] {
        // The encoder appends to its output, so each round starts with an empty string.
        std::string bytes;
        nlohmann::ordered_json::to_cbor(value, bytes);
        auto decoded = nlohmann::ordered_json::from_cbor(bytes);
        benchmark::DoNotOptimize(decoded.size());
    };
    round();
    for (auto _ : state) round();
    per_event(state);
}

}  // namespace

// Steps of ten show the growth: a linear cost rises about tenfold from one size to the next, a
// quadratic one about a hundredfold.
#define STORE_BENCH(name) BENCHMARK(name)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)
STORE_BENCH(cleanup);
STORE_BENCH(stable_sort_baseline);
STORE_BENCH(sort_events);
STORE_BENCH(fix_events_nothing_past);
STORE_BENCH(count_events_month);
STORE_BENCH(count_events_whole_month);
STORE_BENCH(events_file_save_load);
STORE_BENCH(cbor_encode_decode_baseline);

BENCHMARK_MAIN();
