// A pull of 2,500 Google events into a store of 100,000, beside parsing the same JSON pages alone.
// Goal: the pull's own work (pages parsed, records built, series that have ended told apart,
// matched by link first and stored) within 5 times the parsing, so matching an item never scans
// the whole store per item. Both sides parse the same pages and destroy what they parsed. For
// reference: the working copy of the store that the pull fills and swaps in, and the whole pull
// against the fake Google server, with its requests, the upkeep of the store and events.dat.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "dalvo/cloud/google_calendar_client.hpp"
#include "dalvo/cloud/json_api.hpp"
#include "dalvo/sync/google_items.hpp"
#include "dalvo/sync/match.hpp"
#include "dalvo/sync/pulled_records.hpp"
#include "dalvo/sync/load.hpp"
#include "dalvo/sync/sync.hpp"
#include "dalvo/data_files.hpp"
#include "fakes/fake_google.hpp"
#include "persk/persk.hpp"
#include "unit/support/local_time.hpp"

namespace {

const std::string calendar_id = "me@example.com";
// The rest of the store is linked to copies in a calendar the pull does not read, so that a whole
// read, which deletes the copies its calendar no longer lists, keeps the store at its size.
const std::string other_calendar_id = "family@example.com";
constexpr int store_size = 100'000;
constexpr int pulled_count = 2'500;
constexpr int page_size = 250;

// Item i starts on day i of 2090 onwards at a minute of its own; every second item is already in
// the store (linked to its copy), the others are new. Every stored record is linked to a copy.
nlohmann::json sample_item(int i) {
    const int day = i % 28 + 1, month = i / 28 % 12 + 1, year = 2090 + i / 336;
    char start[32];
    std::snprintf(start, sizeof start, "%04d-%02d-%02dT%02d:%02d:00+01:00", year, month, day, i % 24, i % 60);
    nlohmann::json item = {
        {"kind", "calendar#event"},
        {"id", "event" + std::to_string(i)},
        {"status", "confirmed"},
        {"summary", "Meeting number " + std::to_string(i)},
        {"description", "Agenda: the quarterly numbers, the roadmap and anything else that comes up."},
        {"location", "Room " + std::to_string(i % 40)},
        {"start", {{"dateTime", start}, {"timeZone", "Europe/Berlin"}}},
        {"end", {{"dateTime", start}, {"timeZone", "Europe/Berlin"}}},
        {"organizer", {{"email", "boss@example.com"}, {"displayName", "The Boss"}}},
        {"attendees",
         {{{"email", calendar_id}, {"responseStatus", "accepted"}, {"self", true}},
          {{"email", "kim@example.com"}, {"responseStatus", "needsAction"}, {"displayName", "Kim"}}}},
    };
    if (i % 5 == 0) item["recurrence"] = {"RRULE:FREQ=WEEKLY;BYDAY=TU"};
    if (i % 10 == 3) item["recurrence"] = {"RRULE:FREQ=WEEKLY;COUNT=10"};
    // Series of long ago that have ended, by a date or by a count.
    if (i % 50 == 7 || i % 50 == 17) {
        item["start"]["dateTime"] = "2019-11-04T10:00:00+01:00";
        item["recurrence"] = {i % 50 == 7 ? "RRULE:FREQ=WEEKLY;UNTIL=20200106T235959Z" : "RRULE:FREQ=WEEKLY;COUNT=5"};
    }
    return item;
}

std::vector<std::string> sample_pages() {
    std::vector<std::string> pages;
    for (int first = 0; first < pulled_count; first += page_size) {
        nlohmann::json page = {{"kind", "calendar#events"}, {"items", nlohmann::json::array()}};
        for (int i = first; i < first + page_size; ++i) page["items"].push_back(sample_item(i));
        if (first + page_size < pulled_count) page["nextPageToken"] = "page" + std::to_string(first + page_size);
        pages.push_back(page.dump());
    }
    return pages;
}

std::vector<persk::event_record> sample_store() {
    std::vector<persk::event_record> store;
    store.reserve(store_size + pulled_count);
    for (int i = 0; i < pulled_count; i += 2) store.push_back(dalvo::google_record(sample_item(i), calendar_id, "Europe/Berlin"));
    for (int i = static_cast<int>(store.size()); i < store_size; ++i) {
        persk::event_record r = store.front();
        r.year = 2091 + i % 8;
        r.month = i % 12 + 1;
        r.day = i % 28 + 1;
        r.hour = i % 24;
        r.minute = i % 60;
        r.text = "Stored event " + std::to_string(i);
        r.gc = {{other_calendar_id, "stored" + std::to_string(i)}};
        store.push_back(std::move(r));
    }
    return store;
}

const std::vector<std::string>& pages() {
    static const std::vector<std::string> all = sample_pages();
    return all;
}

const std::vector<persk::event_record>& store() {
    static const std::vector<persk::event_record> all = sample_store();
    return all;
}

void parse_pages(benchmark::State& state) {
    for (auto _ : state)
        for (const std::string& page : pages()) benchmark::DoNotOptimize(nlohmann::json::parse(page));
    state.SetLabel("baseline");
}
BENCHMARK(parse_pages)->Unit(benchmark::kMillisecond);

// The store as the pull copies it before storing into it: with room for the pulled events.
std::vector<persk::event_record> working_copy() {
    std::vector<persk::event_record> list;
    list.reserve(store().size() + pulled_count);
    list.assign(store().begin(), store().end());
    return list;
}

// The upkeep's present: before every sample record.
const dalvo::wall_clock present = [] { return test_support::local_time_at(2080, 1, 1, 0, 0); };

void pull_into_store(benchmark::State& state) {
    std::vector<persk::event_record> list;
    for (auto _ : state) {
        state.PauseTiming();
        // The working copy, made off the clock as the pull makes it (see working_copy below). The
        // last round's copy is freed here too: a pull never frees the store it has just filled.
        list = {};
        list = working_copy();
        state.ResumeTiming();
        dalvo::pull_result pulled;
        const auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
        for (const std::string& page : pages())
            dalvo::read_google_items(dalvo::cloud::parse_json(page, "page").at("items"), calendar_id, "Europe/Berlin",
                                     now, pulled);
        benchmark::DoNotOptimize(dalvo::store_pulled(list, std::move(pulled), 0, present));
    }
    state.SetLabel("parse, build, match and store");
}
BENCHMARK(pull_into_store)->Unit(benchmark::kMillisecond);

// What the pull spends around storing: the working copy made, and the old store freed when the
// copy takes its place.
void copy_and_swap_store(benchmark::State& state) {
    std::vector<persk::event_record> events = store();
    for (auto _ : state) {
        std::vector<persk::event_record> next = working_copy();
        events = std::move(next);
    }
    state.SetLabel("for reference: the working copy");
}
BENCHMARK(copy_and_swap_store)->Unit(benchmark::kMillisecond);

// The whole pull: requests to the fake server, matching, fix_events, cleanup, events.dat.
void whole_pull_from_fake_server(benchmark::State& state) {
    static fakes::fake_google google;
    static bool seeded = false;
    if (!seeded) {
        google.add_calendar(calendar_id, "Mine");
        for (int i = 0; i < pulled_count; ++i) google.add_event(calendar_id, sample_item(i));
        google.set_page_size(page_size);
        seeded = true;
    }
    static const std::string data_home = [] {
        char folder[] = "/tmp/merivane-bench-XXXXXX";
        return std::string(mkdtemp(folder));
    }();
    setenv("XDG_DATA_HOME", data_home.c_str(), 1);
    persk::portable = 0;
    persk::main_clock = "UTC";
    persk::event_notify = false;
    dalvo::load_settings(data_home);
    {
        std::lock_guard lock(persk::state_mutex);
        persk::gao = std::make_shared<dalvo::cloud::google_calendar_client>(
            std::make_shared<dalvo::cloud::google_credentials>(
                google.issue_access_token(), google.issue_refresh_token(), google.token_uri(), google.client_id,
                google.client_secret, std::vector<std::string>{}, dalvo::cloud::now_seconds() + 3600),
            google.api_base());
        persk::calendars.google.second = {calendar_id};
    }
    for (auto _ : state) {
        state.PauseTiming();
        {
            std::lock_guard lock(persk::events_mutex);
            persk::events = store();
        }
        persk::lms.reset();
        state.ResumeTiming();
        dalvo::sync();
    }
    std::lock_guard lock(persk::state_mutex);
    persk::gao.reset();
    state.SetLabel("for reference: requests, match, upkeep, events.dat");
}
BENCHMARK(whole_pull_from_fake_server)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
