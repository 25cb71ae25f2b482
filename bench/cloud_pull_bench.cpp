// A Google pull of 2,500 events in pages of 250 from the fake Google server, next to parsing the
// same pages' JSON alone. Goal: the pull takes at most 3 times the parsing, on one connection.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "dalvo/cloud/google_calendar_client.hpp"
#include "dalvo/cloud/json_api.hpp"
#include "fakes/fake_google.hpp"
#include "platform/http.hpp"

namespace cloud = dalvo::cloud;

namespace {

const std::string calendar_id = "me@example.com";
constexpr int event_count = 2500;
// With 2,500 events this makes ten full pages, so one pull costs ten list requests.
constexpr int page_size = 250;

nlohmann::json sample_item(int i) {
    // Every element here is a pair that starts with a string, so the braces build a JSON object;
    // the attendees value is a list of such objects and so becomes an array.
    nlohmann::json item = {
        {"summary", "Meeting number " + std::to_string(i)},
        {"description", "Agenda: the quarterly numbers, the roadmap and anything else that comes up."},
        {"location", "Room " + std::to_string(i % 40)},
        {"start", {{"dateTime", "2024-03-05T10:30:00+01:00"}, {"timeZone", "Europe/Berlin"}}},
        {"end", {{"dateTime", "2024-03-05T11:30:00+01:00"}, {"timeZone", "Europe/Berlin"}}},
        {"organizer", {{"email", "boss@example.com"}, {"displayName", "The Boss"}}},
        {"creator", {{"email", "boss@example.com"}}},
        {"attendees",
         {{{"email", "me@example.com"}, {"responseStatus", "accepted"}, {"self", true}},
          {{"email", "kim@example.com"}, {"responseStatus", "needsAction"}, {"displayName", "Kim"}}}},
        {"htmlLink", "https://www.google.com/calendar/event?eid=" + std::to_string(i)},
    };
    // True for i = 0, 5, 10 and so on, which gives 500 repeating events among the 2,500. The
    // braces around the one rule make an array of one string.
    if (i % 5 == 0) item["recurrence"] = {"RRULE:FREQ=WEEKLY;BYDAY=TU"};
    return item;
}

struct shared_server {
    shared_server() {
        google.add_calendar(calendar_id, "Mine");
        for (int i = 0; i < event_count; ++i) google.add_event(calendar_id, sample_item(i));
        google.set_page_size(page_size);
    }

    std::shared_ptr<cloud::google_credentials> credentials() {
        return std::make_shared<cloud::google_credentials>(google.issue_access_token(), google.issue_refresh_token(),
                                                           google.token_uri(), google.client_id, google.client_secret,
                                                           std::vector<std::string>{}, cloud::now_seconds() + 3600);
    }

    // The raw answer of every page, fetched once.
    const std::vector<std::string>& pages() {
        // An empty list means not fetched yet. The loop below adds a page before it tests its end,
        // so one finished fetch is enough for all later calls.
        if (!raw_pages.empty()) return raw_pages;
        platform::http::session session;
        std::string token = google.issue_access_token();
        std::string next;
        do {
            platform::http::fields query;
            if (!next.empty()) query.emplace_back("pageToken", next);
            std::string url = google.api_base() + "/calendars/" + platform::http::url_encode(calendar_id) + "/events";
            auto answer = session.request("GET", platform::http::with_query(url, query), std::nullopt, token);
            raw_pages.push_back(answer.body);
            auto body = nlohmann::json::parse(answer.body);
            // The last page carries no token, so the empty default ends the loop; until then each
            // answer names the page that the next request asks for.
            next = body.value("nextPageToken", "");
        } while (!next.empty());
        return raw_pages;
    }

    fakes::fake_google google;
    std::vector<std::string> raw_pages;
};

shared_server& server() {
    // Built on the first call and kept until exit, so the 2,500 events are added once, however
    // often the library reruns a benchmark to settle its iteration count.
    static shared_server one;
    return one;
}

void pull_2500_events_in_pages_of_250(benchmark::State& state) {
    auto& fake = server();
    auto credentials = fake.credentials();
    size_t connections = 0, items = 0;
    for (auto _ : state) {
        fake.google.clear_requests();
        // One client per pull, as a pull would find it: its one connection carries every page.
        cloud::google_calendar_client client(credentials, fake.google.api_base());
        auto answer = client.events_list(calendar_id);
        // Overwritten by each pull, not summed, so the check after the loop sees the last pull
        // only.
        items = answer["items"].size();
        benchmark::DoNotOptimize(answer);
        state.PauseTiming();
        connections += fake.google.connections();
        // The client and the answer are destroyed at the end of the pass, after this line, so
        // their release counts in the measured time.
        state.ResumeTiming();
    }
    if (items != event_count) state.SkipWithError("the pull did not bring every event");
    state.counters["items"] = static_cast<double>(items);
    // An average over all pulls: 8 connections in 8 pulls give 1, the goal.
    state.counters["connections_per_pull"] = static_cast<double>(connections) / static_cast<double>(state.iterations());
}
BENCHMARK(pull_2500_events_in_pages_of_250)->Unit(benchmark::kMillisecond);

void parse_the_same_pages_alone(benchmark::State& state) {
    // Taken before the loop, so the requests that fetch the pages stay out of the parsing time.
    const auto& pages = server().pages();
    size_t items = 0;
    for (auto _ : state) {
        // Reset for each pass, so the counter ends as the total of one pass, 10 pages of 250, and
        // can be compared with the pull's.
        items = 0;
        for (const auto& page : pages) {
            auto body = nlohmann::json::parse(page);
            items += body["items"].size();
            benchmark::DoNotOptimize(body);
        }
    }
    state.counters["items"] = static_cast<double>(items);
    state.counters["pages"] = static_cast<double>(pages.size());
}
// Both benchmarks report milliseconds, so their times divide directly: 20 ms of parsing would
// allow a pull of 60 ms.
BENCHMARK(parse_the_same_pages_alone)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
