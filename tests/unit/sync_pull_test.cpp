// The pull against the fake Google and Microsoft servers: what it stores, asks, writes and plays.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <unistd.h>

#include "dalvo/sync/lms.hpp"
#include "dalvo/sync/sync.hpp"
#include "dalvo/sync/utc_text.hpp"
#include "unit/support/wait.hpp"
#include "unit/sync_support.hpp"

namespace {

const std::string calendar_id = "me@example.com";

nlohmann::json google_item(const std::string& summary, const std::string& start, const std::string& id = "") {
    nlohmann::json item = {{"summary", summary},
                           {"start", {{"dateTime", start}, {"timeZone", "UTC"}}},
                           {"organizer", {{"email", "boss@example.com"}, {"displayName", "The Boss"}}}};
    if (!id.empty()) item["id"] = id;
    return item;
}

nlohmann::json outlook_start(const std::string& at) { return {{"dateTime", at + ".0000000"}, {"timeZone", "UTC"}}; }

double epoch_now() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

double last_notify() {
    std::lock_guard lock(persk::state_mutex);
    return persk::last_notify;
}

class pull : public ::testing::Test, public sync_test::shared_state {
public:
    void SetUp() override {
        google.add_calendar(calendar_id, "Mine");
        // The loader of this run: it puts the stored events in place and restores nothing.
        dalvo::load_settings(folder().string());
    }
    void TearDown() override { sign_out(); }

    void sign_in_google() {
        std::lock_guard lock(persk::state_mutex);
        persk::gao = std::make_shared<dalvo::cloud::google_calendar_client>(sync_test::google_credentials(google),
                                                                           google.api_base());
        persk::calendars.google.second = {calendar_id};
    }

    void sign_in_microsoft(const std::vector<std::string>& names) {
        dalvo::cloud::microsoft_calendar_client::options settings{microsoft.login_base(), microsoft.graph_base(), "UTC",
                                                                  std::chrono::seconds(5)};
        std::lock_guard lock(persk::state_mutex);
        persk::mao = std::make_shared<dalvo::cloud::microsoft_calendar_client>(
            std::pair{microsoft.app_id, microsoft.secret}, sync_test::microsoft_store(microsoft), settings);
        persk::calendars.outlook.second = names;
    }

    std::vector<fakes::recorded_request> google_lists() const {
        return google.requests_to("GET", "/calendar/v3/calendars/");
    }

    std::vector<std::string> titles() const {
        std::vector<std::string> result;
        for (const persk::event_record& r : events()) result.push_back(r.text);
        return result;
    }

    fakes::fake_google google;
    fakes::fake_microsoft microsoft;
};

persk::event_record stored(int year, int day, const std::string& text) {
    persk::event_record r;
    r.year = year;
    r.month = 5;
    r.day = day;
    r.hour = 9;
    r.minute = 0;
    r.category = "Health";
    r.alarmtype = "Single.";
    r.reminders = {true, false, false};
    r.confirmed = "attending";
    r.datestr = "date";
    r.org = "You.";
    r.text = text;
    return r;
}

}  // namespace

TEST_F(pull, signed_out_it_reads_no_calendar_but_still_keeps_the_store_and_writes_it) {
    set_events({stored(2099, 9, "Later"), stored(2001, 1, "Long past"), stored(2099, 2, "Sooner"),
                stored(2099, 9, "Later")});
    dalvo::sync();

    EXPECT_TRUE(google.requests().empty());
    EXPECT_TRUE(microsoft.requests().empty());
    EXPECT_EQ(titles(), (std::vector<std::string>{"Sooner", "Later"}));
    EXPECT_EQ(events()[0].datestr, "Saturday, May 2nd, 2099");
    EXPECT_EQ(persk::refresh, 1);
    EXPECT_EQ(stored_events(), events());
    std::lock_guard lock(persk::state_mutex);
    EXPECT_FALSE(persk::lms) << "no Google pass ran, so nothing tells what changed since";
}

TEST_F(pull, the_first_google_pull_asks_for_all_and_the_next_only_for_what_changed) {
    google.add_event(calendar_id, google_item("Planning", "2099-03-05T10:30:00+02:00", "ev1"));
    google.add_event(calendar_id, google_item("Review", "2099-03-06T08:00:00Z", "ev2"));
    sign_in_google();
    dalvo::sync();

    ASSERT_EQ(google_lists().size(), 1u);
    EXPECT_FALSE(google_lists()[0].has_param("updatedMin"));
    EXPECT_EQ(titles(), (std::vector<std::string>{"Planning", "Review"}));
    EXPECT_EQ(events()[0].hour, 10);
    EXPECT_EQ(events()[0].gc, (std::vector<persk::cloud_link>{{calendar_id, "ev1"}}));
    std::optional<std::string> first_lms;
    {
        std::lock_guard lock(persk::state_mutex);
        first_lms = persk::lms;
    }
    ASSERT_TRUE(first_lms);
    EXPECT_EQ(first_lms->back(), 'Z');

    google.add_event(calendar_id, google_item("Added later", "2099-03-07T09:00:00Z", "ev3"));
    dalvo::sync();

    ASSERT_EQ(google_lists().size(), 2u);
    EXPECT_EQ(google_lists()[1].param("updatedMin"), *first_lms);
    EXPECT_EQ(titles(), (std::vector<std::string>{"Planning", "Review", "Added later"}));
    std::lock_guard lock(persk::state_mutex);
    EXPECT_NE(persk::lms, first_lms);
}

TEST_F(pull, every_page_of_a_list_is_pulled) {
    for (int day = 1; day <= 7; ++day)
        google.add_event(calendar_id, google_item("Day " + std::to_string(day),
                                                  "2099-03-0" + std::to_string(day) + "T10:00:00Z"));
    google.set_page_size(2);
    sign_in_google();
    dalvo::sync();
    EXPECT_EQ(events().size(), 7u);
    EXPECT_EQ(google_lists().size(), 4u);
}

TEST_F(pull, a_deleted_google_event_is_skipped_and_its_record_stays) {
    google.add_event(calendar_id, google_item("Planning", "2099-03-05T10:30:00Z", "ev1"));
    google.add_event(calendar_id, google_item("Review", "2099-03-06T10:30:00Z", "ev2"));
    sign_in_google();
    dalvo::sync();
    persk::gao->events_delete(calendar_id, "ev1");
    google.add_event(calendar_id, google_item("New", "2099-03-07T10:30:00Z", "ev3"));
    std::optional<std::string> first_lms = persk::lms;

    dalvo::sync();

    EXPECT_EQ(titles(), (std::vector<std::string>{"Planning", "Review", "New"}));
    std::lock_guard lock(persk::state_mutex);
    EXPECT_NE(persk::lms, first_lms) << "the pull went on past the deleted event's stub";
}

TEST_F(pull, an_all_day_google_event_starts_at_00_01_and_matches_itself_next_time) {
    nlohmann::json item = google_item("Holiday", "", "ev1");
    item["start"] = {{"date", "2099-08-01"}};
    google.add_event(calendar_id, item);
    sign_in_google();
    dalvo::sync();
    {
        std::lock_guard lock(persk::state_mutex);
        persk::lms.reset();  // as "Resync." does: everything again
    }
    dalvo::sync();
    ASSERT_EQ(events().size(), 1u);
    EXPECT_EQ(events()[0].hour, 0);
    EXPECT_EQ(events()[0].minute, 1);
}

TEST_F(pull, outlook_events_come_with_their_categories_attendees_and_repetition) {
    const std::string work = microsoft.add_calendar("Work", "Robin Example", "robin@example.com");
    const std::string team = microsoft.add_calendar("Team", "Sam Example", "sam@example.com");
    microsoft.add_event(work, {{"subject", "Weekly review"},
                               {"start", outlook_start("2099-04-30T09:05:00")},
                               {"categories", {"Projects", "Home"}},
                               {"recurrence", {{"pattern", {{"type", "weekly"}, {"interval", 2}}}}},
                               {"attendees",
                                {{{"emailAddress", {{"name", "Robin"}, {"address", "robin@example.com"}}},
                                  {"status", {{"response", "accepted"}}},
                                  {"type", "required"}},
                                 {{"emailAddress", {{"name", "Kim"}, {"address", "kim@example.com"}}},
                                  {"status", {{"response", "none"}}},
                                  {"type", "required"}}}},
                               {"organizer", {{"emailAddress", {{"name", "Sam"}, {"address", "sam@example.com"}}}}}});
    microsoft.add_event(team, {{"subject", "Stand-up"},
                               {"start", outlook_start("2099-05-02T08:00:00")},
                               {"recurrence", {{"pattern", {{"type", "daily"}, {"interval", 1}}}}}});
    microsoft.add_event(team, {{"subject", "Not chosen"}, {"start", outlook_start("2099-05-03T08:00:00")}});
    sign_in_microsoft({"Work"});
    {
        std::lock_guard lock(persk::state_mutex);
        persk::calendars.outlook.second.push_back("Team");
    }
    dalvo::sync();

    const std::vector<persk::event_record> list = events();
    ASSERT_EQ(list.size(), 3u) << "every event of the two chosen calendars";
    const persk::event_record& review = list[0];
    EXPECT_EQ(review.text, "Weekly review");
    EXPECT_EQ((std::vector<int>{review.year, review.month, review.day, review.hour, review.minute}),
              (std::vector<int>{2099, 4, 30, 9, 5}));
    EXPECT_EQ(review.category, "Projects");
    EXPECT_EQ(review.repeat, (persk::repeat_steps{0, 0, 14, 0, 0}));
    EXPECT_EQ(review.attenders, (std::vector<persk::attendee_entry>{{"robin@example.com", "Accepted", true},
                                                                     {"kim@example.com", "NeedsResponse", false}}));
    EXPECT_EQ(review.confirmed, "Accepted");
    EXPECT_EQ(review.org, "Sam (sam@example.com)");
    EXPECT_EQ(review.mc, (std::vector<std::string>{"Work"}));
    ASSERT_EQ(review.microsoft_id.size(), 1u);
    EXPECT_EQ(review.microsoft_id[0].calendar, "Work");
    EXPECT_FALSE(review.microsoft_id[0].event_id.value_or("").empty());

    const persk::event_record& standup = list[1];
    EXPECT_EQ(standup.text, "Stand-up");
    EXPECT_EQ(standup.category, "Team");
    EXPECT_EQ(standup.repeat, (persk::repeat_steps{0, 0, 1, 0, 0}));
    EXPECT_TRUE(standup.attenders.empty());
}

TEST_F(pull, a_failing_pull_leaves_the_store_events_dat_and_lms_as_they_were) {
    struct failure {
        std::string what;
        std::function<void(pull&)> cause;
    };
    const std::vector<failure> failures = {
        {"Google answers 500", [](pull& t) { t.google.fail_next(fakes::fault::status_500, 1, "/calendar/v3/calendars"); }},
        {"Google answers no JSON",
         [](pull& t) { t.google.fail_next(fakes::fault::malformed_json, 1, "/calendar/v3/calendars"); }},
        {"an Outlook calendar that does not exist",
         [](pull&) {
             std::lock_guard lock(persk::state_mutex);
             persk::calendars.outlook.second = {"Gone"};
         }},
        {"Microsoft answers 500 for the events",
         [](pull& t) {
             const std::string failing = t.microsoft.add_calendar("Failing", "Robin", "robin@example.com");
             t.microsoft.add_event(failing, {{"subject", "Not stored"}, {"start", outlook_start("2099-05-03T08:00:00")}});
             std::lock_guard lock(persk::state_mutex);
             persk::calendars.outlook.second = {"Failing"};
             t.microsoft.fail_next(fakes::fault::status_500, 1, "/v1.0/me/calendars/");
         }},
        // Like a failing first page: nothing of the pull is kept, and the next pull asks again.
        {"a later page of an Outlook calendar fails",
         [](pull& t) {
             const std::string paged = t.microsoft.add_calendar("Paged", "Robin", "robin@example.com");
             t.microsoft.add_event(paged, {{"subject", "First"}, {"start", outlook_start("2099-05-03T08:00:00")}});
             t.microsoft.add_event(paged, {{"subject", "Second"}, {"start", outlook_start("2099-05-04T08:00:00")}});
             t.microsoft.set_page_size(1);
             std::lock_guard lock(persk::state_mutex);
             persk::calendars.outlook.second = {"Paged"};
             t.microsoft.fail_next(fakes::fault::status_500, 1, "/v1.0/me/calendars/", 1);
         }},
        // Last: the item stays in the fake and would end every later pull.
        {"an item without summary",
         [](pull& t) {
             nlohmann::json item = google_item("", "2099-03-09T10:00:00Z");
             item.erase("summary");
             t.google.add_event(calendar_id, item);
         }},
    };
    for (const failure& f : failures) {
        SCOPED_TRACE(f.what);
        persk::calendars = {};
        google.add_event(calendar_id, google_item("Planning " + f.what, "2099-03-05T10:30:00Z"));
        sign_in_google();
        sign_in_microsoft({});
        dalvo::sync();
        const std::vector<persk::event_record> before = events();
        const std::optional<std::vector<persk::event_record>> file_before = stored_events();
        const std::optional<std::string> lms_before = persk::lms;
        ASSERT_TRUE(file_before);

        google.add_event(calendar_id, google_item("Not stored " + f.what, "2099-03-08T10:30:00Z"));
        f.cause(*this);
        persk::refresh = 0;
        dalvo::sync();

        EXPECT_EQ(events(), before);
        EXPECT_EQ(stored_events(), file_before);
        EXPECT_EQ(persk::lms, lms_before);
        EXPECT_EQ(persk::refresh, 0);
    }
}

TEST_F(pull, ten_new_events_ahead_play_the_sound_once) {
    for (int day = 1; day <= 10; ++day)
        google.add_event(calendar_id, google_item("Event " + std::to_string(day),
                                                  "2099-06-" + std::string(day < 10 ? "0" : "") +
                                                      std::to_string(day) + "T10:00:00Z"));
    sign_in_google();
    const double before = epoch_now();
    dalvo::sync();
    const double after = epoch_now();

    ASSERT_NE(persk::handle, nullptr);
    EXPECT_GE(last_notify(), before + 60);
    EXPECT_LE(last_notify(), after + 60);

    // Within the minute another new event stays silent.
    const auto sound = persk::handle;
    google.add_event(calendar_id, google_item("One more", "2099-06-20T10:00:00Z"));
    dalvo::sync();
    EXPECT_EQ(events().size(), 11u);
    EXPECT_EQ(persk::handle, sound);
    EXPECT_LE(last_notify(), after + 60);
}

TEST_F(pull, new_events_that_began_before_the_pull_are_added_silently) {
    google.add_event(calendar_id, google_item("Long ago", "2001-06-01T10:00:00Z"));
    google.add_event(calendar_id, [] {
        nlohmann::json item = google_item("Weekly since long ago", "2001-06-01T10:00:00Z");
        item["recurrence"] = {"RRULE:FREQ=WEEKLY"};
        return item;
    }());
    sign_in_google();
    dalvo::sync();
    EXPECT_EQ(persk::handle, nullptr);
    EXPECT_EQ(last_notify(), 0);
    EXPECT_EQ(titles(), (std::vector<std::string>{"Weekly since long ago"})) << "the one-off past event is gone";
}

TEST_F(pull, with_the_sound_switched_off_nothing_plays) {
    persk::event_notify = false;
    google.add_event(calendar_id, google_item("Ahead", "2099-06-01T10:00:00Z"));
    sign_in_google();
    dalvo::sync();
    EXPECT_EQ(events().size(), 1u);
    EXPECT_EQ(persk::handle, nullptr);
    EXPECT_EQ(last_notify(), 0);
}

TEST_F(pull, an_exact_match_is_silent_and_a_changed_one_plays_the_sound) {
    google.add_event(calendar_id, google_item("Planning", "2099-03-05T10:30:00Z", "ev1"));
    sign_in_google();
    dalvo::sync();
    persk::handle.reset();
    persk::last_notify = 0;

    persk::lms.reset();
    dalvo::sync();
    EXPECT_EQ(persk::handle, nullptr) << "the same event again";
    EXPECT_EQ(events().size(), 1u);

    persk::gao->events_patch(calendar_id, "ev1",
                             {{"attendees", {{{"email", "kim@example.com"}, {"responseStatus", "needsAction"}}}}});
    dalvo::sync();
    EXPECT_NE(persk::handle, nullptr) << "the event changed in the cloud";
    ASSERT_EQ(events().size(), 1u);
    EXPECT_EQ(events()[0].attenders,
              (std::vector<persk::attendee_entry>{{"kim@example.com", "needsAction", false}}));
}

TEST_F(pull, a_sound_that_cannot_play_does_not_end_the_pull) {
    test_support::temp_folder elsewhere;
    const std::filesystem::path here = std::filesystem::current_path();
    std::filesystem::current_path(elsewhere.path(""));  // no sounds/ folder here
    google.add_event(calendar_id, google_item("Ahead", "2099-06-01T10:00:00Z"));
    sign_in_google();
    dalvo::sync();
    std::filesystem::current_path(here);

    EXPECT_EQ(titles(), (std::vector<std::string>{"Ahead"}));
    EXPECT_EQ(stored_events(), events());
    EXPECT_EQ(last_notify(), 0) << "nothing played, so the next new event may still sound";
}

// Switches the current folder for one test, and back however the test ends.
class current_folder {
public:
    explicit current_folder(const std::string& folder) : before_(std::filesystem::current_path()) {
        std::filesystem::current_path(folder);
    }
    ~current_folder() { std::filesystem::current_path(before_); }

private:
    std::filesystem::path before_;
};

TEST_F(pull, a_portable_run_writes_events_dat_into_a_data_folder_it_makes) {
    set_events({stored(2099, 9, "Later")});
    persk::portable = 1;
    {
        test_support::temp_folder here;
        current_folder inside(here.path(""));
        dalvo::sync();
        EXPECT_EQ(dalvo::codec::decode_events(platform::paths::read_file(here.path("data/events.dat"))), events());
    }
    {
        // An entry named data that is a file: no folder can be made there, so nothing is written.
        test_support::temp_folder here;
        current_folder inside(here.path(""));
        platform::paths::write_file_atomically(here.path("data"), "not a folder");
        persk::refresh = 0;
        dalvo::sync();
        EXPECT_EQ(platform::paths::read_file(here.path("data")), "not a folder");
        EXPECT_EQ(persk::refresh, 1) << "the store's upkeep ran before the write";
    }
}

TEST_F(pull, two_pulls_take_turns) {
    google.add_event(calendar_id, google_item("Planning", "2099-03-05T10:30:00Z"));
    sign_in_google();
    std::thread first(dalvo::sync);
    std::thread second(dalvo::sync);
    first.join();
    second.join();

    const auto lists = google_lists();
    ASSERT_EQ(lists.size(), 2u);
    EXPECT_NE(lists[0].has_param("updatedMin"), lists[1].has_param("updatedMin"))
        << "the second pull asked with what the first one left";
    EXPECT_EQ(events().size(), 1u);
}

TEST(lms, moves_on_unless_the_picker_reset_it_or_changed_the_calendars_meanwhile) {
    struct row {
        std::string what;
        std::optional<std::string> asked_since;
        std::vector<std::string> asked_calendars;
        std::optional<std::string> now_lms;
        std::vector<std::string> now_calendars;
        std::optional<std::string> expected;
    };
    const std::string t0 = "2030-01-01T10:00:00Z", t1 = "2030-01-01T11:00:00.500000Z";
    const std::vector<row> rows = {
        {"first pull", std::nullopt, {"a"}, std::nullopt, {"a"}, t1},
        {"later pull", t0, {"a"}, t0, {"a"}, t1},
        {"reset meanwhile", t0, {"a"}, std::nullopt, {"a"}, std::nullopt},
        {"calendar switched on meanwhile", std::nullopt, {"a"}, std::nullopt, {"a", "b"}, std::nullopt},
    };
    for (const row& r : rows) {
        persk::lms = r.now_lms;
        persk::calendars.google.second = r.now_calendars;
        dalvo::move_lms_on(r.asked_since, r.asked_calendars, t1);
        EXPECT_EQ(persk::lms, r.expected) << r.what;
    }
}

TEST(utc_text, has_six_digits_of_fraction_only_when_the_second_has_one) {
    using namespace std::chrono;
    const auto at = sys_days{year{2024} / 3 / 5} + hours{9} + minutes{15} + seconds{2};
    struct row {
        system_clock::time_point when;
        std::string expected;
    };
    const std::vector<row> rows = {
        {at, "2024-03-05T09:15:02Z"},
        {at + microseconds{123456}, "2024-03-05T09:15:02.123456Z"},
        {at + microseconds{5}, "2024-03-05T09:15:02.000005Z"},
        {at + nanoseconds{999}, "2024-03-05T09:15:02Z"},
        {sys_days{year{1999} / 12 / 31} + hours{23} + minutes{59} + seconds{59} + milliseconds{900},
         "1999-12-31T23:59:59.900000Z"},
    };
    for (const row& r : rows) EXPECT_EQ(dalvo::utc_text(r.when), r.expected);
}

TEST(pull_before_the_loader, waits_for_the_stored_events_and_keeps_them) {
    sync_test::shared_state state;
    fakes::fake_google google;
    google.add_calendar(calendar_id, "Mine");
    google.add_event(calendar_id, google_item("Pulled", "2099-03-05T10:30:00Z"));
    {
        std::lock_guard lock(persk::state_mutex);
        persk::gao = std::make_shared<dalvo::cloud::google_calendar_client>(sync_test::google_credentials(google),
                                                                           google.api_base());
        persk::calendars.google.second = {calendar_id};
    }
    state.write_events_file({stored(2099, 1, "Stored")});

    std::atomic<bool> ended{false};
    std::thread early([&] {
        dalvo::sync();
        ended = true;
    });
    // Time enough for a pull that did not wait to finish before the loader reads; a pull that
    // waits is still waiting after it.
    test_support::wait_until([&] { return ended.load(); }, std::chrono::seconds(1));
    EXPECT_FALSE(ended);
    EXPECT_EQ(state.stored_events(), std::optional{std::vector{stored(2099, 1, "Stored")}}) << "events.dat untouched";
    dalvo::load_settings(state.folder().string());
    early.join();

    std::vector<std::string> titles;
    for (const persk::event_record& r : state.events()) titles.push_back(r.text);
    EXPECT_EQ(titles, (std::vector<std::string>{"Pulled", "Stored"}));
    EXPECT_EQ(state.stored_events(), state.events());
    state.sign_out();
}
