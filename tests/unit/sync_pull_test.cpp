// The pull against the fake Google and Microsoft servers: what it stores, asks, writes and plays.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <set>
#include <thread>

#include <unistd.h>

#include "dalvo/event_record.hpp"
#include "dalvo/sync/lms.hpp"
#include "dalvo/sync/outlook_homes.hpp"
#include "dalvo/sync/sync.hpp"
#include "dalvo/sync/utc_text.hpp"
#include "unit/support/wait.hpp"
#include "unit/sync_support.hpp"

namespace {

// The primary calendar that SetUp adds to the fake Google. One raw calendar list further down
// spells this id out inside its JSON text, so a change here must be made there too.
const std::string calendar_id = "me@example.com";
// SetUp does not add this second calendar, so a test that chooses it first calls
// google.add_calendar with it.
const std::string team_id = "team@example.com";

// The pull's retries with waits short enough for a test.
const dalvo::cloud::retry_policy quick{3, std::chrono::milliseconds(20), std::chrono::milliseconds(5)};

// Builds the JSON of an event as Google lists it, with a fixed organizer. Tests that check links
// or edit the event later pass an id. All-day tests pass an empty start and then replace the whole
// start object, because an all-day start carries a date instead of a dateTime.
nlohmann::json google_item(const std::string& summary, const std::string& start, const std::string& id = "") {
    nlohmann::json item = {{"summary", summary},
                           {"start", {{"dateTime", start}, {"timeZone", "UTC"}}},
                           {"organizer", {{"email", "boss@example.com"}, {"displayName", "The Boss"}}}};
    // The key is left out rather than set to an empty string, so the item is added with no id of
    // its own.
    if (!id.empty()) item["id"] = id;
    return item;
}

// Graph writes local times with seven digits of fraction and names the zone beside them, so
// "2099-05-02T08:00:00" becomes "2099-05-02T08:00:00.0000000" with UTC. Callers pass the time
// without a zone suffix.
nlohmann::json outlook_start(const std::string& at) { return {{"dateTime", at + ".0000000"}, {"timeZone", "UTC"}}; }

// Seconds since the Unix epoch with their fraction, in the unit of persk::last_notify, so the
// sound tests can bracket that value between two readings.
double epoch_now() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

// Reads the value under the mutex that guards the program's shared state and returns a copy, so
// the caller compares without holding the lock.
double last_notify() {
    std::lock_guard lock(persk::state_mutex);
    return persk::last_notify;
}

// The fixture of the pull tests. It joins the program's shared state with two fake servers: a test
// fills the fakes, signs in, runs a pull and then compares the store in memory, events.dat and the
// requests the fakes recorded. GoogleTest builds a new fixture for each test, so the fakes start
// empty.
class pull : public ::testing::Test, public sync_test::shared_state {
public:
    // The loader has to run before a test pulls, because a pull waits for the stored events, as
    // the test at the end of the file shows. Without it dalvo::sync would block.
    void SetUp() override {
        // The machine's clock, which Google times are shown in.
        setenv("TZ", "UTC", 1);
        google.add_calendar(calendar_id, "Mine");
        // The loader of this run: it puts the stored events in place and restores nothing.
        dalvo::load_settings(folder().string());
    }
    // Runs while both fake servers are still alive, since the fixture's members are destroyed
    // after TearDown. The signed-in clients were built with the addresses of those servers.
    void TearDown() override { sign_out(); }

    // Puts in a new client for the fake and replaces the chosen Google calendars with calendar_id
    // alone. A test that wants other calendars has to set them after this call, or they are
    // overwritten.
    void sign_in_google() {
        std::lock_guard lock(persk::state_mutex);
        persk::gao = std::make_shared<dalvo::cloud::google_calendar_client>(sync_test::google_credentials(google),
                                                                           google.api_base());
        persk::calendars.google.second = {calendar_id};
    }

    // Replaces the whole list of chosen ids, in the order given. It belongs after sign_in_google,
    // which writes the same list.
    static void choose_google(const std::vector<std::string>& ids) {
        std::lock_guard lock(persk::state_mutex);
        persk::calendars.google.second = ids;
    }

    // `zone`: the machine's zone, which Outlook starts are shown in.
    void sign_in_microsoft(const std::vector<std::string>& names, const std::string& zone = "UTC") {
        // Outlook calendars are chosen by their names, not by ids as Google's are. That difference
        // is what the tests about renamed calendars and shared names rest on.
        dalvo::cloud::microsoft_calendar_client::options settings{microsoft.login_base(), microsoft.graph_base(), zone,
                                                                  std::chrono::seconds(5)};
        // The client and its chosen names are set under one lock, so no other thread can see the
        // new account with the old names.
        std::lock_guard lock(persk::state_mutex);
        persk::mao = std::make_shared<dalvo::cloud::microsoft_calendar_client>(
            std::pair{microsoft.app_id, microsoft.secret}, sync_test::microsoft_store(microsoft), settings);
        persk::calendars.outlook.second = names;
    }

    // The list requests for events, in the order they came, with one entry for each page and each
    // retry. Reads of the list of calendars go to another path and are not counted, nor are
    // patches and deletions, which use other methods.
    std::vector<fakes::recorded_request> google_lists() const {
        return google.requests_to("GET", "/calendar/v3/calendars/");
    }

    static std::optional<std::string> lms() {
        std::lock_guard lock(persk::state_mutex);
        return persk::lms;
    }
    static persk::calendar_choice chosen() {
        std::lock_guard lock(persk::state_mutex);
        return persk::calendars;
    }

    // The titles in the order of the store. Tests compare this order as well as the names, because
    // the pull leaves the records sorted by start.
    std::vector<std::string> titles() const {
        std::vector<std::string> result;
        for (const persk::event_record& r : events()) result.push_back(r.text);
        return result;
    }

    // Both servers exist in each test, even if it signs in to one account or none. The signed-out
    // test relies on this to show that neither was asked anything.
    fakes::fake_google google;
    fakes::fake_microsoft microsoft;
};

// A record at 09:00 in May with the given year and day, so the year decides whether it is past or
// ahead. The text "date" in datestr is no real date: the store's upkeep has to replace it, and the
// first test checks that it does.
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
    // Four records go in and two come out. The one from 2001 is over and leaves, the two equal
    // ones on 9 May become one, and the one on 2 May moves to the front.
    set_events({stored(2099, 9, "Later"), stored(2001, 1, "Long past"), stored(2099, 2, "Sooner"),
                stored(2099, 9, "Later")});
    dalvo::sync();

    EXPECT_TRUE(google.requests().empty());
    EXPECT_TRUE(microsoft.requests().empty());
    EXPECT_EQ(titles(), (std::vector<std::string>{"Sooner", "Later"}));
    // The upkeep writes this text from the year, month and day, in place of the "date" that
    // stored() put there.
    EXPECT_EQ(events()[0].datestr, "Saturday, May 2nd, 2099");
    EXPECT_EQ(persk::refresh, 1);
    EXPECT_EQ(stored_events(), events());
    std::lock_guard lock(persk::state_mutex);
    EXPECT_FALSE(persk::lms) << "no Google pass ran, so nothing tells what changed since";
}

TEST_F(pull, the_first_google_pull_asks_for_all_and_the_next_only_for_what_changed) {
    // The time of the last pull links the two halves of this test. The first pull finds none and
    // asks for the whole calendar; it leaves one behind, which the second pull must send back
    // unchanged as updatedMin.
    google.add_event(calendar_id, google_item("Planning", "2099-03-05T10:30:00+02:00", "ev1"));
    google.add_event(calendar_id, google_item("Review", "2099-03-06T08:00:00Z", "ev2"));
    sign_in_google();
    dalvo::sync();

    ASSERT_EQ(google_lists().size(), 1u);
    EXPECT_FALSE(google_lists()[0].has_param("updatedMin"));
    EXPECT_EQ(titles(), (std::vector<std::string>{"Planning", "Review"}));
    EXPECT_EQ(events()[0].hour, 8) << "10:30 at +02:00 on a machine in UTC";
    EXPECT_EQ(events()[0].gc, (std::vector<persk::cloud_link>{{calendar_id, "ev1"}}));
    std::optional<std::string> first_lms;
    {
        std::lock_guard lock(persk::state_mutex);
        first_lms = persk::lms;
    }
    // An ASSERT and not an EXPECT, because the optional is dereferenced right below and again
    // after the second pull.
    ASSERT_TRUE(first_lms);
    EXPECT_EQ(first_lms->back(), 'Z');

    google.add_event(calendar_id, google_item("Added later", "2099-03-07T09:00:00Z", "ev3"));
    dalvo::sync();

    ASSERT_EQ(google_lists().size(), 2u);
    EXPECT_EQ(google_lists()[1].param("updatedMin"), *first_lms);
    // Ordered by start: 5, 6 and 7 March. The two records of the first pull stay beside the one
    // added later.
    EXPECT_EQ(titles(), (std::vector<std::string>{"Planning", "Review", "Added later"}));
}

TEST_F(pull, lms_is_the_service_s_clock_at_the_first_google_answer) {
    sign_in_google();
    // A fixed date in the answers, years behind the machine's clock, shows which of the two clocks
    // was used.
    google.set_date("Thu, 05 Mar 2020 09:15:02 GMT");
    dalvo::sync();
    EXPECT_EQ(lms(), "2020-03-05T09:15:02Z") << "however far the machine's clock runs ahead";

    // Without the service's clock: the machine's, five minutes back.
    google.set_date("");
    // The pull's own reading of the clock lies somewhere between these two times, so five minutes
    // before each of them bounds the expected value.
    const auto before = std::chrono::system_clock::now();
    dalvo::sync();
    const auto after = std::chrono::system_clock::now();
    ASSERT_TRUE(lms());
    // Times in this form can be compared as text, because each part down to the second has a fixed
    // width and the largest unit comes first. The extra second leaves room for a time cut to whole
    // seconds.
    EXPECT_GE(*lms(), dalvo::utc_text(before - std::chrono::minutes(5) - std::chrono::seconds(1)));
    EXPECT_LE(*lms(), dalvo::utc_text(after - std::chrono::minutes(5)));
}

TEST_F(pull, every_page_of_a_list_is_pulled) {
    for (int day = 1; day <= 7; ++day)
        google.add_event(calendar_id, google_item("Day " + std::to_string(day),
                                                  "2099-03-0" + std::to_string(day) + "T10:00:00Z"));
    // Seven events at two to a page make pages of 2, 2, 2 and 1, which is why four list requests
    // are expected below.
    google.set_page_size(2);
    sign_in_google();
    dalvo::sync();
    EXPECT_EQ(events().size(), 7u);
    EXPECT_EQ(google_lists().size(), 4u);
}

TEST_F(pull, an_all_day_google_event_starts_at_00_01_and_matches_itself_next_time) {
    nlohmann::json item = google_item("Holiday", "", "ev1");
    // Replaces the start made from the empty text, so the item has a date and neither a dateTime
    // nor a zone.
    item["start"] = {{"date", "2099-08-01"}};
    google.add_event(calendar_id, item);
    sign_in_google();
    dalvo::sync();
    {
        std::lock_guard lock(persk::state_mutex);
        persk::lms.reset();  // as "Resync." does: everything again
    }
    dalvo::sync();
    // The second pull reads the calendar whole and meets the same item again. If the 00:01 made
    // from its date did not match the stored record, the store would now hold two.
    ASSERT_EQ(events().size(), 1u);
    EXPECT_EQ(events()[0].hour, 0);
    EXPECT_EQ(events()[0].minute, 1);
}

TEST_F(pull, outlook_events_come_with_their_categories_attendees_and_repetition) {
    const std::string work = microsoft.add_calendar("Work", "Robin Example", "robin@example.com");
    const std::string team = microsoft.add_calendar("Team", "Sam Example", "sam@example.com");
    // One event with everything the pull carries over: two categories, a repetition every second
    // week, an attendee who accepted, one who has not answered, and an organizer.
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
    // Without categories and attendees, this event shows what the record gets when Outlook names
    // none.
    microsoft.add_event(team, {{"subject", "Stand-up"},
                               {"start", outlook_start("2099-05-02T08:00:00")},
                               {"recurrence", {{"pattern", {{"type", "daily"}, {"interval", 1}}}}}});
    // Despite its title this event is pulled as well. Team is added to the chosen names below, so
    // it counts as the third of the three records expected.
    microsoft.add_event(team, {{"subject", "Not chosen"}, {"start", outlook_start("2099-05-03T08:00:00")}});
    sign_in_microsoft({"Work"});
    {
        // sign_in_microsoft set the names to Work alone, so Team has to be appended after it.
        std::lock_guard lock(persk::state_mutex);
        persk::calendars.outlook.second.push_back("Team");
    }
    dalvo::sync();

    // A local copy, because review and standup below are references into it and must stay valid
    // through all the checks.
    const std::vector<persk::event_record> list = events();
    ASSERT_EQ(list.size(), 3u) << "every event of the two chosen calendars";
    const persk::event_record& review = list[0];
    EXPECT_EQ(review.text, "Weekly review");
    EXPECT_EQ((std::vector<int>{review.year, review.month, review.day, review.hour, review.minute}),
              (std::vector<int>{2099, 4, 30, 9, 5}));
    // Outlook sent Projects and Home, and the record takes the first of them.
    EXPECT_EQ(review.category, "Projects");
    // The third step counts days. A weekly pattern with an interval of 2 becomes 2 times 7, or 14
    // days.
    EXPECT_EQ(review.repeat, (persk::repeat_steps{0, 0, 14, 0, 0}));
    // Graph's answers are rewritten: "accepted" becomes "Accepted" with the flag set, and "none"
    // becomes "NeedsResponse" with the flag clear.
    EXPECT_EQ(review.attenders, (std::vector<persk::attendee_entry>{{"robin@example.com", "Accepted", true},
                                                                     {"kim@example.com", "NeedsResponse", false}}));
    // This matches the answer of Robin, whose address the Work calendar was added with. Kim's open
    // answer does not show here.
    EXPECT_EQ(review.confirmed, "Accepted");
    EXPECT_EQ(review.org, "Sam (sam@example.com)");
    EXPECT_EQ(review.mc, (std::vector<std::string>{"Work"}));
    ASSERT_EQ(review.microsoft_id.size(), 1u);
    EXPECT_EQ(review.microsoft_id[0].calendar, "Work");
    // value_or covers both a link with no id and one whose id is an empty text.
    EXPECT_FALSE(review.microsoft_id[0].event_id.value_or("").empty());

    const persk::event_record& standup = list[1];
    EXPECT_EQ(standup.text, "Stand-up");
    // With no category of its own, the event is filed under the name of its calendar.
    EXPECT_EQ(standup.category, "Team");
    EXPECT_EQ(standup.repeat, (persk::repeat_steps{0, 0, 1, 0, 0}));
    EXPECT_TRUE(standup.attenders.empty());
}

TEST_F(pull, a_calendar_that_cannot_be_read_costs_only_itself) {
    // One way for a calendar to fail. The text in what also goes into the titles of that round's
    // events, so records of one round cannot satisfy the checks of another.
    struct failure {
        std::string what;
        bool google_calendar;  // whether a chosen Google calendar is the one skipped
        std::function<void(pull&)> cause;
    };
    // Four failures use up the first try and the three retries that quick allows, so these
    // calendars fail for good. For the answer that is not JSON one failure is enough to have the
    // calendar skipped.
    const std::vector<failure> failures = {
        {"Google answers 500 on every try", true,
         [](pull& t) { t.google.fail_next(fakes::fault::status_500, 4, "/calendar/v3/calendars/" + team_id); }},
        {"Google answers no JSON", true,
         [](pull& t) { t.google.fail_next(fakes::fault::malformed_json, 1, "/calendar/v3/calendars/" + team_id); }},
        {"Microsoft answers 500 for the events on every try", false,
         [](pull& t) {
             const std::string failing = t.microsoft.add_calendar("Failing", "Robin", "robin@example.com");
             // The title has to be "Outlook " followed by the row's own text. With any other
             // title, the check that no such record was stored would pass even if the event had
             // come in.
             t.microsoft.add_event(failing, {{"subject", "Outlook Microsoft answers 500 for the events on every try"},
                                             {"start", outlook_start("2099-05-03T08:00:00")}});
             std::lock_guard lock(persk::state_mutex);
             persk::calendars.outlook.second = {"Failing"};
             // The path holds the id of this calendar, so the other requests of the same pull are
             // answered normally.
             t.microsoft.fail_next(fakes::fault::status_500, 4, "/v1.0/me/calendars/" + failing);
         }},
        {"a later page of an Outlook calendar fails on every try", false,
         [](pull& t) {
             const std::string paged = t.microsoft.add_calendar("Paged", "Robin", "robin@example.com");
             const std::string title = "Outlook a later page of an Outlook calendar fails on every try";
             t.microsoft.add_event(paged, {{"subject", title}, {"start", outlook_start("2099-05-03T08:00:00")}});
             t.microsoft.add_event(paged, {{"subject", title}, {"start", outlook_start("2099-05-04T08:00:00")}});
             // Two events at one to a page give two pages. The size stays set on the fixture's
             // fake afterwards, so a row added behind this one would be paged too.
             t.microsoft.set_page_size(1);
             std::lock_guard lock(persk::state_mutex);
             persk::calendars.outlook.second = {"Paged"};
             // The last argument lets one matching request through before the failures start. The
             // first page therefore arrives, and the check below shows that a calendar read
             // halfway stores nothing.
             t.microsoft.fail_next(fakes::fault::status_500, 4, "/v1.0/me/calendars/" + paged, 1);
         }},
    };
    google.add_calendar(team_id, "Team");
    for (const failure& f : failures) {
        SCOPED_TRACE(f.what);
        persk::calendars = {};
        sign_in_google();
        sign_in_microsoft({});
        // Works on the list that sign_in_google has just reset to calendar_id, so each row starts
        // with the same two Google calendars chosen.
        persk::calendars.google.second.push_back(team_id);
        google.add_event(team_id, google_item("Not stored " + f.what, "2099-03-08T10:30:00Z"));
        // A pull with nothing broken. It sets the time that the second pull is judged against, and
        // it stores the event "Not stored ...", whose title fits the second pull's failure and not
        // this one.
        dalvo::sync_with(quick);
        const std::optional<std::string> lms_before = lms();
        ASSERT_TRUE(lms_before);

        google.add_event(calendar_id, google_item("Stored " + f.what, "2099-03-09T10:30:00Z"));
        google.add_event(team_id, google_item("Not stored either " + f.what, "2099-03-10T10:30:00Z"));
        // A date of its own for the second pull tells the outcomes apart: the time either moves to
        // exactly 09:15:02 on 6 March 2020 or keeps the value from before.
        google.set_date("Fri, 06 Mar 2020 09:15:02 GMT");
        f.cause(*this);
        persk::refresh = 0;
        dalvo::sync_with(quick);
        google.set_date(std::nullopt);

        const std::vector<std::string> now = titles();
        auto has = [&](const std::string& title) { return std::find(now.begin(), now.end(), title) != now.end(); };
        EXPECT_TRUE(has("Stored " + f.what));
        EXPECT_TRUE(has("Not stored " + f.what)) << "pulled before the failure";
        // Added to Team before the failing pull. It is absent where Team is the calendar that
        // failed, and present in the Outlook rows, where Team was read as usual.
        EXPECT_EQ(has("Not stored either " + f.what), !f.google_calendar);
        EXPECT_FALSE(has("Outlook " + f.what));
        EXPECT_EQ(stored_events(), events()) << "events.dat is written";
        EXPECT_EQ(persk::refresh, 1);
        // The time is used to ask Google for changes, so an Outlook calendar that fails does not
        // hold it back.
        const std::optional<std::string> expected_lms =
            f.google_calendar ? lms_before : std::optional<std::string>("2020-03-06T09:15:02Z");
        EXPECT_EQ(lms(), expected_lms) << "a skipped Google calendar's changes come at the next pull";
        // The Google calendar read later works again; the items are read again from the same time.
        set_events({});
    }
}

TEST_F(pull, an_untitled_item_and_an_exdate_first_series_arrive_among_good_items_and_the_pulls_go_on) {
    google.add_event(calendar_id, google_item("Before", "2099-03-05T10:30:00Z"));
    // google_item writes a summary even for an empty title, so the key is erased to get an item
    // that has none at all.
    nlohmann::json untitled = google_item("", "2099-03-05T11:00:00Z");
    untitled.erase("summary");
    google.add_event(calendar_id, untitled);
    nlohmann::json series = google_item("Weekly", "2099-03-05T12:00:00Z");
    // The exception date comes before the rule, so reading the first line as the rule would lose
    // the repetition. FREQ=WEEKLY with INTERVAL=2 must still give 14 days.
    series["recurrence"] = {"EXDATE;TZID=UTC:20990312T120000", "RRULE:FREQ=WEEKLY;INTERVAL=2"};
    google.add_event(calendar_id, series);
    // One that nothing can make sense of is left out alone.
    google.add_event(calendar_id, google_item("Impossible", "2099-02-30T10:00:00Z"));
    // Added behind the event on 30 February, a day that does not exist, to show that the items
    // after a bad one are still read.
    google.add_event(calendar_id, google_item("After", "2099-03-06T10:30:00Z"));
    sign_in_google();
    google.set_date("Thu, 05 Mar 2020 09:15:02 GMT");
    dalvo::sync_with(quick);

    // Four of the five items are stored. The untitled one sits at 11:00 with an empty title,
    // between the events of 10:30 and 12:00.
    EXPECT_EQ(titles(), (std::vector<std::string>{"Before", "", "Weekly", "After"}));
    EXPECT_EQ(events()[2].repeat, (persk::repeat_steps{0, 0, 14, 0, 0}));
    EXPECT_EQ(stored_events(), events());
    // An item that is left out does not count as a failed calendar, so the time still moves on.
    // Otherwise one bad event would keep the calendar being asked from the same time at each pull.
    EXPECT_EQ(lms(), "2020-03-05T09:15:02Z");

    google.add_event(calendar_id, google_item("An hour later", "2099-03-07T10:30:00Z"));
    dalvo::sync_with(quick);
    // The second pull asks from the time the first one left, which shows that the odd items did
    // not stop the normal round of pulls.
    EXPECT_EQ(google_lists().back().param("updatedMin"), "2020-03-05T09:15:02Z");
    EXPECT_EQ(titles().back(), "An hour later");
}

TEST_F(pull, a_chosen_calendar_that_no_longer_exists_is_skipped_and_no_longer_chosen) {
    google.add_calendar(team_id, "Team");
    google.add_event(team_id, google_item("Team event", "2099-03-05T10:30:00Z"));
    google.add_event(calendar_id, google_item("Mine", "2099-03-06T10:30:00Z"));
    const std::string work = microsoft.add_calendar("Work", "Robin", "robin@example.com");
    const std::string team = microsoft.add_calendar("Team", "Robin", "robin@example.com");
    microsoft.add_event(work, {{"subject", "Work event"}, {"start", outlook_start("2099-03-07T08:00:00")}});
    microsoft.add_event(team, {{"subject", "Outlook team event"}, {"start", outlook_start("2099-03-08T08:00:00")}});
    sign_in_google();
    // Team is named first in both lists, so a calendar that is gone comes before one that still
    // exists.
    sign_in_microsoft({"Team", "Work"});
    {
        std::lock_guard lock(persk::state_mutex);
        persk::calendars.google.second = {team_id, calendar_id};
    }
    google.remove_calendar(team_id);      // unsubscribed
    microsoft.rename_calendar(team, "Crew");  // renamed in Outlook
    google.set_date("Thu, 05 Mar 2020 09:15:02 GMT");
    dalvo::sync_with(quick);

    EXPECT_EQ(titles(), (std::vector<std::string>{"Mine", "Work event"}));
    EXPECT_EQ(chosen().google.second, (std::vector<std::string>{calendar_id}));
    // The renamed calendar still exists under its id, but Outlook calendars are chosen by name. No
    // calendar is called Team any more, so the choice falls away just as the Google one does.
    EXPECT_EQ(chosen().outlook.second, (std::vector<std::string>{"Work"}));
    EXPECT_EQ(stored_events(), events());
    // A calendar that is gone no longer counts among the chosen ones, so it does not hold the time
    // back as a calendar that failed would.
    EXPECT_EQ(lms(), "2020-03-05T09:15:02Z") << "every calendar still chosen was read";
}

TEST_F(pull, a_calendar_list_not_known_to_be_complete_drops_no_chosen_calendar) {
    google.add_calendar(team_id, "Team");
    google.add_event(team_id, google_item("Team event", "2099-03-05T10:30:00Z"));
    sign_in_google();
    choose_google({calendar_id, team_id});
    // One calendar to a page: the real list would need two pages, so a single page cannot prove
    // that a calendar is gone.
    google.set_page_size(1);
    // The first answer lists nothing; the second lists calendar_id but neither names a next page
    // nor ends the list with a sync token. Team is absent from both, yet neither shows that the
    // list was complete, so Team has to stay chosen.
    for (const std::string& page : {std::string("{}"), std::string(R"({"items":[{"id":"me@example.com"}]})")}) {
        SCOPED_TRACE(page);
        google.set_raw_answer(page);
        // The odd answer goes to the list of calendars alone. The events themselves are still
        // read, which is why the Team event is stored in both rounds.
        google.fail_next(fakes::fault::raw_answer, 1, "/calendar/v3/users/me/calendarList");
        dalvo::sync_with(quick);
        EXPECT_EQ(chosen().google.second, (std::vector<std::string>{calendar_id, team_id}));
        EXPECT_EQ(titles(), (std::vector<std::string>{"Team event"}));
    }
}

TEST_F(pull, a_throttled_calendar_is_asked_again_after_the_wait_its_answer_names) {
    google.add_event(calendar_id, google_item("Planning", "2099-03-05T10:30:00Z"));
    sign_in_google();
    // The wait under test is a whole second, named by the server. That is why this test pulls with
    // sync() and not with the millisecond waits of quick.
    google.set_retry_after(1);
    google.fail_next(fakes::fault::throttled, 1, "/calendar/v3/calendars/");
    // The steady clock is not moved by changes to the system time, so the measured wait can be
    // trusted to be real elapsed time.
    const auto start = std::chrono::steady_clock::now();
    dalvo::sync();
    const auto waited = std::chrono::steady_clock::now() - start;

    EXPECT_EQ(titles(), (std::vector<std::string>{"Planning"}));
    EXPECT_EQ(google_lists().size(), 2u);
    // The 50 milliseconds below the full second leave room for timers that end slightly early.
    EXPECT_GE(waited, std::chrono::milliseconds(950)) << "Retry-After: 1";
    EXPECT_TRUE(lms());
}

TEST_F(pull, an_outage_on_every_try_skips_that_calendar_commits_the_others_and_keeps_lms) {
    google.add_calendar(team_id, "Team");
    google.add_event(calendar_id, google_item("Mine", "2099-03-05T10:30:00Z"));
    google.add_event(team_id, google_item("Team event", "2099-03-06T10:30:00Z"));
    sign_in_google();
    {
        std::lock_guard lock(persk::state_mutex);
        // Team comes first in the list, so storing "Mine" shows that the pull goes on past the
        // calendar that is down.
        persk::calendars.google.second = {team_id, calendar_id};
    }
    // With no wait named in the answer, the retries fall back on the short waits of quick.
    google.set_retry_after(std::nullopt);
    google.fail_next(fakes::fault::unavailable, 4, "/calendar/v3/calendars/" + team_id);
    dalvo::sync_with(quick);

    EXPECT_EQ(titles(), (std::vector<std::string>{"Mine"}));
    EXPECT_EQ(google.requests_to("GET", "/calendar/v3/calendars/" + team_id).size(), 4u) << "one try and three more";
    EXPECT_EQ(stored_events(), events());
    // There was no earlier pull, so keeping the time here means that it stays empty and the next
    // pull reads both calendars whole.
    EXPECT_FALSE(lms());
    EXPECT_EQ(chosen().google.second, (std::vector<std::string>{team_id, calendar_id})) << "still chosen";

    google.set_date("Thu, 05 Mar 2020 09:15:02 GMT");
    // A single failure this time. The first retry succeeds, so the Team event arrives and the time
    // is set within the same pull.
    google.fail_next(fakes::fault::unavailable, 1, "/calendar/v3/calendars/" + team_id);
    dalvo::sync_with(quick);
    EXPECT_EQ(titles(), (std::vector<std::string>{"Mine", "Team event"}));
    EXPECT_EQ(lms(), "2020-03-05T09:15:02Z");
}

TEST_F(pull, a_hostile_page_costs_only_its_calendar) {
    google.add_calendar(team_id, "Team");
    google.add_event(calendar_id, google_item("Mine", "2099-03-05T10:30:00Z"));
    sign_in_google();
    {
        std::lock_guard lock(persk::state_mutex);
        persk::calendars.google.second = {team_id, calendar_id};
    }
    // Balanced and thus valid JSON, but with 100000 arrays inside one another. A reader that calls
    // itself for each level could run out of stack on it.
    const std::string deep = "{\"items\":[{\"id\":\"x\",\"attendees\":" + std::string(100000, '[') +
                             std::string(100000, ']') + "}]}";
    // The second page holds the number 1e999, far beyond the largest double of about 1.8e308.
    for (const std::string& page : {deep, std::string("{\"items\":[{\"id\":\"x\",\"sequence\":1e999}]}")}) {
        google.set_raw_answer(page);
        // Only one bad answer is queued. A second try would get a good page and let the time be
        // set, so the empty time checked below also shows that the page was not asked for again.
        google.fail_next(fakes::fault::raw_answer, 1, "/calendar/v3/calendars/" + team_id);
        dalvo::sync_with(quick);
        EXPECT_EQ(titles(), (std::vector<std::string>{"Mine"}));
        EXPECT_FALSE(lms());
    }
}

TEST_F(pull, a_google_event_edited_in_title_and_time_stays_one_record) {
    google.add_event(calendar_id, google_item("Planning", "2099-03-05T10:30:00Z", "ev1"));
    sign_in_google();
    dalvo::sync_with(quick);
    // Title and start change together, so nothing but the calendar and event id still ties the
    // item to its record. Matching by title and time would leave the old record and add a new one.
    persk::gao->events_patch(calendar_id, "ev1",
                             {{"summary", "Planning (moved)"}, {"start", {{"dateTime", "2099-03-06T15:00:00Z"}}}});
    dalvo::sync_with(quick);

    ASSERT_EQ(titles(), (std::vector<std::string>{"Planning (moved)"}));
    EXPECT_EQ((std::vector<int>{events()[0].day, events()[0].hour}), (std::vector<int>{6, 15}));
    EXPECT_EQ(stored_events(), events());
}

TEST_F(pull, two_events_with_one_title_at_one_minute_stay_two_records) {
    google.add_event(calendar_id, google_item("Stand-up", "2099-03-05T10:30:00Z", "ev1"));
    google.add_event(calendar_id, google_item("Stand-up", "2099-03-05T10:30:00Z", "ev2"));
    sign_in_google();
    dalvo::sync_with(quick);
    persk::lms.reset();  // as "Resync." does
    // The second pull reads the whole calendar, so both events meet two stored records that have
    // the same title and the same minute.
    dalvo::sync_with(quick);

    ASSERT_EQ(events().size(), 2u);
    // Each record keeps the link to its own event. Matching on title and time alone could fold the
    // two into one, or swap their links.
    EXPECT_EQ(events()[0].gc, (std::vector<persk::cloud_link>{{calendar_id, "ev1"}}));
    EXPECT_EQ(events()[1].gc, (std::vector<persk::cloud_link>{{calendar_id, "ev2"}}));
}

TEST_F(pull, a_wizard_event_on_two_google_calendars_and_an_outlook_calendar_stays_one_record_with_all_it_had) {
    google.add_calendar(team_id, "Team");
    microsoft.add_calendar("Work", "Robin Example", "robin@example.com");
    sign_in_google();
    sign_in_microsoft({"Work"});
    {
        std::lock_guard lock(persk::state_mutex);
        // Both accounts are signed in and both lists set before new_event runs, because it makes
        // the copies in the clouds.
        persk::calendars.google.second = {calendar_id, team_id};
    }
    dalvo::new_event_options copies;
    copies.ag = true;
    copies.am = true;
    // The entries name the calendars with no event id, since the copies do not exist yet.
    copies.gc = {{calendar_id, std::nullopt}, {team_id, std::nullopt}};
    copies.mc = {"Work"};
    const persk::event_record made = dalvo::new_event(2099, 5, 1, 10, 30, "Health", persk::repeat_steps{0, 0, 1, 0, 0}, "Physio",
                                                      "Repetitive.", {true, true, false}, {}, "", "",
                                                      std::move(copies));
    // Checks the starting point first: two Google links and one Outlook link, so the pulls below
    // meet three cloud copies of one event.
    ASSERT_EQ(made.gc.size(), 2u);
    ASSERT_EQ(made.microsoft_id.size(), 1u);
    // The test puts the new record into the store itself, so the store holds exactly this one
    // before the first pull.
    set_events({made});

    dalvo::sync_with(quick);
    // Makes the second pull read the Google calendars whole, so the copies are met again and not
    // only listed if they changed.
    persk::lms.reset();
    dalvo::sync_with(quick);

    // Three copies come in from three calendars. Each has to be recognised by its link, or the
    // same appointment would show up several times.
    ASSERT_EQ(events().size(), 1u);
    const persk::event_record r = events()[0];
    EXPECT_EQ(r.text, "Physio");
    EXPECT_EQ((std::vector<int>{r.year, r.month, r.day, r.hour, r.minute}), (std::vector<int>{2099, 5, 1, 10, 30}));
    EXPECT_EQ(r.gc, made.gc);
    EXPECT_EQ(r.microsoft_id, made.microsoft_id);
    EXPECT_EQ(r.mc, (std::vector<std::string>{"Work"}));
    EXPECT_EQ(r.repeat, (persk::repeat_steps{0, 0, 1, 0, 0}));
    // The category, the kind of alarm and the reminders were chosen in the program, so a pull that
    // met the copies must not overwrite them.
    EXPECT_EQ(r.category, "Health");
    EXPECT_EQ(r.alarmtype, "Repetitive.");
    EXPECT_EQ(r.reminders, (std::vector<bool>{true, true, false}));
}

TEST_F(pull, a_copy_deleted_in_the_cloud_takes_its_record_and_an_unlinked_one_stays) {
    google.add_event(calendar_id, google_item("Dentist", "2099-03-05T10:30:00Z", "ev1"));
    nlohmann::json series = google_item("Choir", "2099-03-06T19:00:00Z", "series1");
    series["recurrence"] = {"RRULE:FREQ=WEEKLY"};
    google.add_event(calendar_id, series);
    const std::string work = microsoft.add_calendar("Work", "Robin Example", "robin@example.com");
    const std::string lunch =
        microsoft.add_event(work, {{"subject", "Lunch"}, {"start", outlook_start("2099-03-07T12:00:00")}});
    microsoft.add_event(work, {{"subject", "Review"}, {"start", outlook_start("2099-03-08T12:00:00")}});
    sign_in_google();
    sign_in_microsoft({"Work"});
    dalvo::sync_with(quick);
    // The order by start, 5 to 8 March. It also guarantees that the two titles searched for below
    // are found, as the search result is dereferenced without a check.
    ASSERT_EQ(titles(), (std::vector<std::string>{"Dentist", "Choir", "Lunch", "Review"}));

    // The user's own records of the same titles and times, linked to no copy.
    std::vector<persk::event_record> list = events();
    for (const std::string title : {"Dentist", "Lunch"}) {
        // A copy of the record, not a reference, so appending to the list below cannot disturb it.
        persk::event_record own = *std::find_if(list.begin(), list.end(), [&](auto& r) { return r.text == title; });
        own.gc.clear();
        own.microsoft_id.clear();
        own.mc.clear();
        // The two records now share title and time, so the category is what tells the user's own
        // record from the linked one after the pull.
        own.category = "Mine";
        list.push_back(own);
    }
    set_events(list);

    persk::gao->events_delete(calendar_id, "ev1");
    // Google reports one cancelled occurrence of a series as an item of its own. Its id is the
    // series' id plus the original start in UTC, and recurringEventId names the series. A pull
    // that followed recurringEventId here would wrongly drop the whole choir.
    google.add_event(calendar_id, {{"id", "series1_20990313T190000Z"},
                                   {"status", "cancelled"},
                                   {"recurringEventId", "series1"},
                                   {"originalStartTime", {{"dateTime", "2099-03-13T19:00:00Z"}}}});
    microsoft.delete_event(lunch);
    dalvo::sync_with(quick);

    const std::vector<persk::event_record> after = events();
    // The titles are the same as before the deletions, because the user's own Dentist and Lunch
    // took the places of the linked ones. The categories checked next prove which records stayed.
    ASSERT_EQ(titles(), (std::vector<std::string>{"Dentist", "Choir", "Lunch", "Review"}));
    EXPECT_EQ(after[0].category, "Mine");
    EXPECT_EQ(after[2].category, "Mine");
    EXPECT_EQ(after[1].repeat, (persk::repeat_steps{0, 0, 7, 0, 0})) << "one cancelled occurrence, not the series";
    EXPECT_EQ(stored_events(), after);
}

TEST_F(pull, a_series_with_nothing_left_is_not_stored_and_its_records_lose_their_link) {
    // One repeating event as a cloud holds it. The field over says whether its last occurrence
    // lies in the past, and so whether the pull should store it.
    struct series {
        std::string id, title;
        nlohmann::json rule;  // Google's recurrence lines, or Graph's recurrence
        bool over;
    };
    // All three start on 4 November 2019. With COUNT=3 the last meeting is on 18 November 2019 (4,
    // 11, 18), and UNTIL ends the first series on 6 January 2020, while the third runs until the
    // end of 2099.
    const std::vector<series> google_series = {
        {"until", "Google, ended by a date", {"RRULE:FREQ=WEEKLY;UNTIL=20200106T235959Z"}, true},
        {"count", "Google, ended by a count", {"RRULE:FREQ=WEEKLY;COUNT=3"}, true},
        {"running", "Google, running", {"RRULE:FREQ=WEEKLY;UNTIL=20991231T000000Z"}, false},
    };
    const nlohmann::json weekly = {{"type", "weekly"}, {"interval", 1}, {"daysOfWeek", {"monday"}}};
    // The same three cases in Graph's form: an end date, a number of occurrences, and an end date
    // still far ahead.
    const std::vector<series> outlook_series = {
        {"AAMkEnded", "Outlook, ended on a day",
         {{"pattern", weekly}, {"range", {{"type", "endDate"}, {"startDate", "2019-11-04"}, {"endDate", "2020-01-06"}}}},
         true},
        {"AAMkNumbered", "Outlook, ended by a number",
         {{"pattern", weekly}, {"range", {{"type", "numbered"}, {"startDate", "2019-11-04"}, {"numberOfOccurrences", 3}}}},
         true},
        {"AAMkRunning", "Outlook, running",
         {{"pattern", weekly}, {"range", {{"type", "endDate"}, {"startDate", "2019-11-04"}, {"endDate", "2099-12-31"}}}},
         false},
    };
    for (const series& s : google_series) {
        nlohmann::json item = google_item(s.title, "2019-11-04T10:00:00Z", s.id);
        item["recurrence"] = s.rule;
        google.add_event(calendar_id, item);
    }
    const std::string work = microsoft.add_calendar("Work", "Robin Example", "robin@example.com");
    for (const series& s : outlook_series)
        microsoft.add_event(work, {{"id", s.id},
                                   {"subject", s.title},
                                   {"start", outlook_start("2019-11-04T09:00:00")},
                                   {"recurrence", s.rule}});

    // What earlier pulls left: a record linked to each ended series, moved on week by week by the
    // upkeep, and one linked to an ended Google series and a running Outlook one.
    std::vector<persk::event_record> earlier;
    // Dated 4 May 2099 and repeating each 7 days, so the upkeep has no reason to drop such a
    // record as past. If it disappears, that is because its series has ended.
    auto linked = [&](const std::string& title) {
        persk::event_record r = stored(2099, 4, title);
        r.repeat = {0, 0, 7, 0, 0};
        return r;
    };
    for (const series& s : google_series) {
        // The running series get no earlier record. What is stored for "Google, running" has to
        // come from the pull itself.
        if (!s.over) continue;
        earlier.push_back(linked("Kept from " + s.id));
        earlier.back().gc = {{calendar_id, s.id}};
    }
    for (const series& s : outlook_series) {
        if (!s.over) continue;
        earlier.push_back(linked("Kept from " + s.id));
        earlier.back().microsoft_id = {{"Work", s.id}};
        earlier.back().mc = {"Work"};
    }
    // Linked to one series that is over and one that still runs. The pull must take off the first
    // link without removing the record.
    earlier.push_back(linked("Linked twice"));
    earlier.back().gc = {{calendar_id, "until"}};
    earlier.back().microsoft_id = {{"Work", "AAMkRunning"}};
    earlier.back().mc = {"Work"};
    set_events(earlier);

    sign_in_google();
    sign_in_microsoft({"Work"});
    dalvo::sync_with(quick);

    // Sorted by title, so the comparison does not depend on which start the upkeep computes for
    // each running series.
    std::vector<std::string> left = titles();
    std::sort(left.begin(), left.end());
    // Five earlier records went in. The four tied to a single ended series are gone, and the one
    // linked twice took the title of its running Outlook series.
    EXPECT_EQ(left, (std::vector<std::string>{"Google, running", "Outlook, running"}));
    for (const persk::event_record& r : events())
        if (r.text == "Outlook, running") {
            // Health comes from stored(). It shows that the old record was updated and not
            // replaced by a new one, which would have lost it.
            EXPECT_EQ(r.category, "Health") << "the record linked twice, brought up to date";
            EXPECT_TRUE(r.gc.empty()) << "the ended series' link is gone";
            EXPECT_EQ(r.microsoft_id, (std::vector<persk::cloud_link>{{"Work", "AAMkRunning"}}));
        }
    EXPECT_EQ(stored_events(), events());
}

TEST_F(pull, a_deleted_moved_occurrence_leaves_the_store_and_its_series_stays) {
    nlohmann::json choir = google_item("Choir", "2099-03-06T19:00:00Z", "choir");
    choir["recurrence"] = {"RRULE:FREQ=WEEKLY"};
    google.add_event(calendar_id, choir);
    // The moved occurrence becomes an item with an id of its own, which the fake returns. The test
    // compares against that id and does not build it.
    const std::string moved = google.move_occurrence(calendar_id, "choir", "2099-03-13T19:00:00Z",
                                                     {{"dateTime", "2099-03-14T18:00:00Z"}, {"timeZone", "UTC"}});
    sign_in_google();
    dalvo::sync_with(quick);
    // The series and its moved occurrence are two records. The second stands at the new time,
    // 18:00 on 14 March, not at the 19:00 on the 13th that it replaced.
    ASSERT_EQ(events().size(), 2u);
    EXPECT_EQ(events()[1].gc, (std::vector<persk::cloud_link>{{calendar_id, moved}}));
    EXPECT_EQ((std::vector<int>{events()[1].day, events()[1].hour}), (std::vector<int>{14, 18}));

    // The user deletes the moved occurrence, and one that was never moved.
    google.cancel_occurrence(calendar_id, "choir", "2099-03-13T19:00:00Z");
    // This occurrence has no record of its own, so its cancellation finds nothing to remove and
    // must leave the series alone.
    google.cancel_occurrence(calendar_id, "choir", "2099-03-20T19:00:00Z");
    dalvo::sync_with(quick);

    // Confirms that this pull asked for changes only, so the removal came from the cancelled item
    // in that list and not from a whole read.
    ASSERT_TRUE(google_lists().back().has_param("updatedMin"));
    ASSERT_EQ(events().size(), 1u);
    EXPECT_EQ(events()[0].gc, (std::vector<persk::cloud_link>{{calendar_id, "choir"}}));
    EXPECT_EQ(events()[0].repeat, (persk::repeat_steps{0, 0, 7, 0, 0}));
    EXPECT_EQ(stored_events(), events());

    // A full read lists the cancelled occurrences too, and still keeps the series.
    {
        std::lock_guard lock(persk::state_mutex);
        persk::lms.reset();
    }
    dalvo::sync_with(quick);
    EXPECT_EQ(titles(), (std::vector<std::string>{"Choir"}));
}

// The Google ids the store's records link to, sorted; "-" for each record without a link.
std::vector<std::string> google_links(const std::vector<persk::event_record>& list) {
    std::vector<std::string> ids;
    for (const persk::event_record& r : list) {
        // Gives one "-" for a record with neither a Google nor an Outlook link. A record linked to
        // Outlook alone adds nothing to the result.
        if (r.gc.empty() && r.microsoft_id.empty()) ids.push_back("-");
        for (const persk::cloud_link& link : r.gc) ids.push_back(link.event_id.value_or("?"));
    }
    // The order of the store depends on starts, so the ids are sorted for comparison. The "-"
    // sorts before the letters.
    std::sort(ids.begin(), ids.end());
    return ids;
}

// A new run of the program: it knows no time of a last pull, so the next one reads every calendar whole.
void start_again() {
    // Only the time is forgotten. The records in memory and the sign-ins stay, so a test can
    // follow this call directly with a pull.
    std::lock_guard lock(persk::state_mutex);
    persk::lms.reset();
}

TEST_F(pull, google_events_deleted_while_the_program_was_closed_leave_the_store_and_unlinked_records_stay) {
    google.add_event(calendar_id, google_item("Dentist", "2099-03-05T10:30:00Z", "dentist"));
    nlohmann::json choir = google_item("Choir", "2099-03-06T19:00:00Z", "choir");
    choir["recurrence"] = {"RRULE:FREQ=WEEKLY"};
    google.add_event(calendar_id, choir);
    const std::string choir_moved = google.move_occurrence(calendar_id, "choir", "2099-03-13T19:00:00Z",
                                                           {{"dateTime", "2099-03-14T18:00:00Z"}, {"timeZone", "UTC"}});
    nlohmann::json yoga = google_item("Yoga", "2099-03-07T08:00:00Z", "yoga");
    yoga["recurrence"] = {"RRULE:FREQ=DAILY"};
    google.add_event(calendar_id, yoga);
    const std::string yoga_moved = google.move_occurrence(calendar_id, "yoga", "2099-03-08T08:00:00Z",
                                                          {{"dateTime", "2099-03-08T09:30:00Z"}, {"timeZone", "UTC"}});
    google.add_event(calendar_id, google_item("Review", "2099-03-09T10:00:00Z", "review"));
    sign_in_google();
    dalvo::sync_with(quick);
    // Six records: two single events, two series, and one moved occurrence of each series with an
    // id of its own.
    ASSERT_EQ(google_links(events()),
              (std::vector<std::string>{"choir", choir_moved, "dentist", "review", "yoga", yoga_moved}));

    // The user's own record of the dentist, linked to no copy.
    std::vector<persk::event_record> list = events();
    // The copy is made and unlinked before the deletions, so the store holds two Dentist records
    // and only the linked one may leave.
    persk::event_record own = *std::find_if(list.begin(), list.end(), [](auto& r) { return r.text == "Dentist"; });
    own.gc.clear();
    own.category = "Mine";
    list.push_back(own);
    set_events(list);

    // While the program is closed: a single event and a whole series are deleted, and one moved
    // occurrence of another series.
    persk::gao->events_delete(calendar_id, "dentist");
    // Deleting the series must take both of its records, the weekly one and the moved occurrence.
    // For yoga just the moved occurrence goes and the series stays.
    persk::gao->events_delete(calendar_id, "choir");
    google.cancel_occurrence(calendar_id, "yoga", "2099-03-08T08:00:00Z");
    start_again();
    // Clears the requests of the first pull, so the single list expected below belongs to the pull
    // under test.
    google.clear_requests();
    dalvo::sync_with(quick);

    ASSERT_EQ(google_lists().size(), 1u);
    EXPECT_FALSE(google_lists()[0].has_param("updatedMin")) << "a whole read";
    // Left are the user's unlinked Dentist, the untouched single event and the yoga series. The
    // dentist, both choir ids and the moved yoga occurrence are gone.
    EXPECT_EQ(google_links(events()), (std::vector<std::string>{"-", "review", "yoga"}));
    for (const persk::event_record& r : events())
        if (r.text == "Dentist") {
            EXPECT_EQ(r.category, "Mine") << "the unlinked record stays as it was";
        }
    EXPECT_EQ(stored_events(), events());
}

TEST_F(pull, a_google_event_deleted_before_google_forgot_its_changes_leaves_the_store_after_the_whole_read) {
    google.add_event(calendar_id, google_item("Planning", "2099-03-05T10:30:00Z", "planning"));
    nlohmann::json standup = google_item("Stand-up", "2099-03-06T09:00:00Z", "standup");
    standup["recurrence"] = {"RRULE:FREQ=DAILY"};
    google.add_event(calendar_id, standup);
    google.add_event(calendar_id, google_item("Review", "2099-03-09T10:00:00Z", "review"));
    sign_in_google();
    google.set_date("Thu, 05 Mar 2020 09:15:02 GMT");
    dalvo::sync_with(quick);
    ASSERT_EQ(google_links(events()), (std::vector<std::string>{"planning", "review", "standup"}));

    persk::gao->events_delete(calendar_id, "planning");
    persk::gao->events_delete(calendar_id, "standup");
    // The limit of 10:00 lies after the stored time of 09:15:02, so the fake no longer answers for
    // changes since then. The deletions cannot be learned from a list of changes any more.
    google.forget_changes_before("2020-03-05T10:00:00Z");
    google.clear_requests();
    dalvo::sync_with(quick);

    const auto asked = google_lists();
    // The first request asks for changes and is turned down; the second asks for the whole
    // calendar. Both belong to one pull.
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].param("updatedMin"), "2020-03-05T09:15:02Z");
    EXPECT_FALSE(asked[1].has_param("updatedMin"));
    // The whole read does not list the deleted event and series, and that absence is what removes
    // their records.
    EXPECT_EQ(google_links(events()), (std::vector<std::string>{"review"}));
    EXPECT_EQ(stored_events(), events());
}

TEST_F(pull, a_whole_read_that_fails_part_way_removes_nothing) {
    // One event to a page gives three pages, so a read can break off between them.
    google.set_page_size(1);
    for (const std::string id : {"first", "second", "third"})
        google.add_event(calendar_id, google_item("Event " + id, "2099-03-05T10:30:00Z", id));
    sign_in_google();
    dalvo::sync_with(quick);
    ASSERT_EQ(google_links(events()), (std::vector<std::string>{"first", "second", "third"}));

    // Really deleted, so a complete read would remove its record. That it stays after the broken
    // read is therefore the caution under test and not an unchanged calendar.
    persk::gao->events_delete(calendar_id, "third");
    start_again();
    // The second page fails on every try: the first page was read, the rest never came.
    google.fail_next(fakes::fault::status_500, 4, "/calendar/v3/calendars/" + calendar_id, 1);
    dalvo::sync_with(quick);
    // Neither the deleted third event nor the second, which was on a page that did not arrive, may
    // leave: an event not seen in part of a list may still exist.
    EXPECT_EQ(google_links(events()), (std::vector<std::string>{"first", "second", "third"}));
    EXPECT_FALSE(lms());

    dalvo::sync_with(quick);
    EXPECT_EQ(google_links(events()), (std::vector<std::string>{"first", "second"})) << "the next whole read";
    EXPECT_EQ(stored_events(), events());
}

TEST_F(pull, a_whole_read_not_known_to_be_complete_removes_nothing_and_a_complete_one_does) {
    google.set_page_size(2);
    const std::vector<std::string> ids = {"first", "second", "third", "fourth", "fifth", "sixth"};
    for (const std::string& id : ids)
        google.add_event(calendar_id, google_item("Event " + id, "2099-03-05T10:30:00Z", id));
    sign_in_google();
    dalvo::sync_with(quick);
    ASSERT_EQ(google_links(events()), (std::vector<std::string>{"fifth", "first", "fourth", "second", "sixth", "third"}));
    // Six events at two to a page. Three pages give the rows below a first page and a later one to
    // spoil.
    ASSERT_EQ(google_lists().size(), 3u);

    // Deleted while the program was closed.
    persk::gao->events_delete(calendar_id, "sixth");
    // One way for a read to look finished without being so. The function undo returns the fake to
    // normal where the cause would otherwise last beyond the one pull.
    struct short_read {
        std::string what;
        std::function<void()> cause, undo;
    };
    const std::vector<short_read> reads = {
        {"a page of {}",
         [&] {
             // An empty object is valid JSON and lists no events. If it were taken for the whole
             // calendar, all six records would be removed.
             google.set_raw_answer("{}");
             google.fail_next(fakes::fault::raw_answer, 1, "/calendar/v3/calendars/" + calendar_id);
         },
         [] {}},
        {"a later page of {}",
         [&] {
             google.set_raw_answer("{}");
             // The last argument lets the first page through, so the empty object arrives in place
             // of the second page.
             google.fail_next(fakes::fault::raw_answer, 1, "/calendar/v3/calendars/" + calendar_id, 1);
         },
         [] {}},
        {"a first page without a next page or a sync token", [&] { google.cut_pages(calendar_id); },
         [&] { google.cut_pages(calendar_id, false); }},
    };
    for (const short_read& read : reads) {
        SCOPED_TRACE(read.what);
        // Each row starts without a time and so asks for the whole calendar. A list of changes
        // would say nothing about events it does not name.
        start_again();
        read.cause();
        dalvo::sync_with(quick);
        read.undo();
        // All six remain, the one already deleted in the cloud among them, because none of these
        // reads proves that it is gone.
        EXPECT_EQ(google_links(events()),
                  (std::vector<std::string>{"fifth", "first", "fourth", "second", "sixth", "third"}));
        EXPECT_FALSE(lms()) << "the calendar is read again";
        EXPECT_EQ(stored_events(), events());
    }

    start_again();
    dalvo::sync_with(quick);
    EXPECT_EQ(google_links(events()), (std::vector<std::string>{"fifth", "first", "fourth", "second", "third"}))
        << "a whole read whose last page carries the sync token";
    EXPECT_TRUE(lms());
}

TEST_F(pull, an_event_moved_and_renamed_and_a_series_moved_keep_their_records_and_the_user_s_own_fields) {
    google.add_calendar(team_id, "Team");
    // The same moves are checked twice, once learned from a list of changes and once from whole
    // reads, because the pull notices them in different ways.
    struct when {
        std::string what;
        bool restart;  // the pull after the move reads every calendar whole
    };
    for (const when& w : {when{"changes since the last pull", false}, when{"a whole read after a restart", true}}) {
        SCOPED_TRACE(w.what);
        set_events({});
        // The flag turns into 0 or 1, so the second round does not use the ids of the events that
        // the first round deletes at its end.
        const std::string planning = "planning" + std::to_string(w.restart);
        const std::string choir = "choir" + std::to_string(w.restart);
        google.add_event(calendar_id, google_item("Planning", "2099-03-05T10:30:00Z", planning));
        // A weekly series from long ago, which the store's upkeep moves on to its next occurrence.
        nlohmann::json series = google_item("Choir", "2020-01-06T19:00:00Z", choir);
        series["recurrence"] = {"RRULE:FREQ=WEEKLY"};
        google.add_event(calendar_id, series);
        sign_in_google();
        // Comes after sign_in_google, which sets the list to calendar_id alone.
        choose_google({calendar_id, team_id});
        dalvo::sync_with(quick);
        ASSERT_EQ(events().size(), 2u);
        std::vector<persk::event_record> mine = events();
        for (persk::event_record& r : mine) {
            // Values that the pull did not set itself, so their loss shows. The category holds the
            // old title: after the rename, "Own Planning" proves that the old record was carried
            // over.
            r.alarmtype = "Repetitive.";
            r.category = "Own " + r.text;
            r.reminders = {true, false, true, false};
        }
        set_events(mine);

        // The event keeps its id and changes its calendar. Read on its own, the old calendar
        // reports it as gone and the new one as an unknown event, so the pull has to join the two
        // or the user's fields are lost.
        google.move_event(calendar_id, planning, team_id);
        persk::gao->events_patch(team_id, planning, {{"summary", "Planning (moved)"}});
        google.move_event(calendar_id, choir, team_id);
        if (w.restart) start_again();
        dalvo::sync_with(quick);

        ASSERT_EQ(events().size(), 2u);
        for (const persk::event_record& r : events()) {
            const bool is_choir = r.text == "Choir";
            EXPECT_TRUE(is_choir || r.text == "Planning (moved)") << r.text;
            // The link has to follow the event: the same event id, now under the Team calendar.
            EXPECT_EQ(r.gc, (std::vector<persk::cloud_link>{{team_id, is_choir ? choir : planning}}));
            EXPECT_EQ(r.alarmtype, "Repetitive.");
            EXPECT_EQ(r.category, is_choir ? "Own Choir" : "Own Planning");
            EXPECT_EQ(r.reminders, (std::vector<bool>{true, false, true, false}));
        }
        EXPECT_EQ(stored_events(), events());
        // Clears the Team calendar, so the next round, which empties the store as well, again
        // finds just its own two events.
        persk::gao->events_delete(team_id, planning);
        persk::gao->events_delete(team_id, choir);
    }
}

// Signs in to `account` with the chosen Outlook calendar names, as a new sign-in does.
void sign_in_outlook(fakes::fake_microsoft& account, const std::vector<std::string>& names) {
    // Unlike the fixture's sign-in this one takes the account as an argument, so a test can move
    // from one fake account to another. The client keeps using that server's address, so the
    // account has to outlive the sign-in.
    dalvo::cloud::microsoft_calendar_client::options settings{account.login_base(), account.graph_base(), "UTC",
                                                              std::chrono::seconds(5)};
    std::lock_guard lock(persk::state_mutex);
    persk::mao = std::make_shared<dalvo::cloud::microsoft_calendar_client>(
        std::pair{account.app_id, account.secret}, sync_test::microsoft_store(account), settings);
    persk::calendars.outlook.second = names;
}

// The records pulled from `events` of an Outlook calendar, with the user's own fields set on them.
void make_own(const std::vector<persk::event_record>& list, sync_test::shared_state& state) {
    // The whole list is copied, changed and handed back, as set_events replaces the store. The
    // values differ from what a pull writes, so a record that was removed and pulled anew can be
    // told from one that stayed.
    std::vector<persk::event_record> mine = list;
    for (persk::event_record& r : mine) {
        r.alarmtype = "Repetitive.";
        r.category = "Own";
        r.reminders = {false, true, true, false};
    }
    state.set_events(mine);
}

TEST_F(pull, outlook_records_stay_when_their_calendar_s_name_comes_to_another_calendar_or_account) {
    // Adds a second calendar that is also called Work, holding one event, and returns its id so
    // that a row can change its place in the list.
    auto other_work = [](fakes::fake_microsoft& account) {
        const std::string other = account.add_calendar("Work", "Robin Example", "robin@example.com");
        account.add_event(other, {{"subject", "Other work"}, {"start", outlook_start("2099-06-01T08:00:00")}});
        return other;
    };
    // The first function prepares the account before the first pull, and the second changes
    // something after it. The number that the second returns is how many events of the other
    // calendar should then be in the store.
    struct change {
        std::string what;
        // Before the first pull, on the first account and its calendar Work.
        std::function<void(fakes::fake_microsoft& first, const std::string& work)> before;
        // After it; returns the number of events the next pulls add.
        std::function<std::size_t(fakes::fake_microsoft& first, fakes::fake_microsoft& second,
                                  const std::string& work)>
            after;
    };
    const auto nothing = [](fakes::fake_microsoft&, const std::string&) {};
    const std::vector<change> changes = {
        {"renamed, and its name given to another calendar", nothing,
         [&](fakes::fake_microsoft& first, fakes::fake_microsoft&, const std::string& work) {
             // The order matters: the name has to be free before the other calendar takes it, or
             // this row would test two calendars of one name. The new Work is then read, and its
             // one event is added beside the five old records.
             first.rename_calendar(work, "Old work");
             other_work(first);
             return std::size_t{1};
         }},
        {"another account signed in, with a calendar of that name", nothing,
         [&](fakes::fake_microsoft&, fakes::fake_microsoft& second, const std::string&) {
             // The account first signed in to is no longer read, so its five records are not
             // listed anywhere. They must still stay, as the new account knows nothing of them.
             other_work(second);
             sign_in_outlook(second, {"Work"});
             return std::size_t{1};
         }},
        {"a second calendar of that name, listed after it and then before it", nothing,
         [&](fakes::fake_microsoft& first, fakes::fake_microsoft&, const std::string&) {
             const std::string other = other_work(first);
             // This pull sees both calendars with the first one still leading. Moving the other to
             // the front afterwards must not make the name change hands, so no event is added.
             dalvo::sync_with(quick);
             first.list_first(other);
             return std::size_t{0};
         }},
        {"two calendars of that name from the start, listed the other way round later",
         [&](fakes::fake_microsoft& first, const std::string&) { first.list_first(other_work(first)); },
         [&](fakes::fake_microsoft& first, fakes::fake_microsoft&, const std::string& work) {
             first.list_first(work);
             return std::size_t{0};
         }},
    };
    for (const change& c : changes) {
        SCOPED_TRACE(c.what);
        set_events({});
        // Two new accounts for each row, so names and events of one row cannot reach the next. The
        // sign-out at the end of the loop body comes before they are destroyed.
        fakes::fake_microsoft first, second;
        const std::string work = first.add_calendar("Work", "Robin Example", "robin@example.com");
        for (int day = 1; day <= 5; ++day)
            first.add_event(work, {{"subject", "Work " + std::to_string(day)},
                                   {"start", outlook_start("2099-05-0" + std::to_string(day) + "T09:00:00")}});
        // In the last row this puts the other Work first, so the first pull stores its single
        // event and not the five. The set of ids below is taken from whatever was read.
        c.before(first, work);
        sign_in_outlook(first, {"Work"});
        dalvo::sync_with(quick);
        ASSERT_FALSE(events().empty());
        std::set<std::string> pulled_first;
        // at(0) throws if a pulled record has no Outlook link, which ends the test instead of
        // reading past the end.
        for (const persk::event_record& r : events()) pulled_first.insert(r.microsoft_id.at(0).event_id.value_or(""));
        // Done after the first pull and before the change, so the checks below can look for the
        // user's values on exactly the records that existed then.
        make_own(events(), *this);

        const std::size_t added = c.after(first, second, work);
        dalvo::sync_with(quick);
        // A second pull after the change must leave things as they are: no record leaves late and
        // none is added twice.
        dalvo::sync_with(quick);

        std::set<std::string> kept;
        std::size_t others = 0;
        for (const persk::event_record& r : events()) {
            ASSERT_EQ(r.microsoft_id.size(), 1u);
            EXPECT_EQ(r.microsoft_id[0].calendar, "Work");
            const std::string id = r.microsoft_id[0].event_id.value_or("");
            // An id that the first pull did not store belongs to the other calendar, and its
            // record carries no user values to check. It is counted and compared with the number
            // the row promised.
            if (!pulled_first.count(id)) {
                ++others;
                EXPECT_EQ(r.text, "Other work");
                continue;
            }
            kept.insert(id);
            EXPECT_EQ(r.alarmtype, "Repetitive.");
            EXPECT_EQ(r.category, "Own");
            EXPECT_EQ(r.reminders, (std::vector<bool>{false, true, true, false}));
        }
        // Comparing the sets finds both a lost record and an id that changed, which a plain count
        // would miss.
        EXPECT_EQ(kept, pulled_first) << "every record of the calendar read first stays";
        EXPECT_EQ(others, added);
        EXPECT_EQ(chosen().outlook.second, (std::vector<std::string>{"Work"}));
        EXPECT_EQ(stored_events(), events());
        sign_out();
    }
}

TEST_F(pull, outlook_copies_deleted_in_their_own_calendar_leave_and_those_of_unknown_calendar_are_read_by_id) {
    const std::string work = microsoft.add_calendar("Work", "Robin Example", "robin@example.com");
    std::vector<std::string> ids;
    // The ids are kept in the order of the days, so ids[0] belongs to "Work 1" and ids[1] to "Work
    // 2".
    for (int day = 1; day <= 4; ++day)
        ids.push_back(microsoft.add_event(work, {{"subject", "Work " + std::to_string(day)},
                                                 {"start", outlook_start("2099-05-0" + std::to_string(day) + "T09:00:00")}}));
    sign_in_outlook(microsoft, {"Work"});
    dalvo::sync_with(quick);
    ASSERT_EQ(events().size(), 4u);

    // Deleted in Outlook: the whole read of its own calendar no longer lists it.
    microsoft.delete_event(ids[0]);
    dalvo::sync_with(quick);
    EXPECT_EQ(titles(), (std::vector<std::string>{"Work 2", "Work 3", "Work 4"}));

    // Where the copies were read is lost (records of an earlier version): the calendar now named
    // Work is another one, and each record of the name it does not list is read by its id.
    std::filesystem::remove(folder() / dalvo::outlook_homes::file_name);
    // After the two calendar changes the name Work leads to an empty calendar. The three remaining
    // records name it, but its list holds none of them, and that alone must not remove them.
    microsoft.rename_calendar(work, "Old work");
    microsoft.add_calendar("Work", "Robin Example", "robin@example.com");
    microsoft.delete_event(ids[1]);
    // The count below must cover just this pull.
    microsoft.clear_requests();
    dalvo::sync_with(quick);

    EXPECT_EQ(titles(), (std::vector<std::string>{"Work 3", "Work 4"})) << "the one found gone leaves";
    // One read by id for each of "Work 2", "Work 3" and "Work 4". The first turns out to be
    // deleted; the other two still exist in the renamed calendar and stay.
    EXPECT_EQ(microsoft.requests_to("GET", "/v1.0/me/events/").size(), 3u);
    microsoft.clear_requests();
    dalvo::sync_with(quick);
    EXPECT_EQ(titles(), (std::vector<std::string>{"Work 3", "Work 4"}));
    EXPECT_TRUE(microsoft.requests_to("GET", "/v1.0/me/events/").empty()) << "found once, they are known";
    EXPECT_EQ(stored_events(), events());
}

TEST_F(pull, pages_that_come_round_again_end_that_calendar_s_read_and_the_next_calendar_is_read) {
    google.add_calendar(team_id, "Team");
    google.add_event(team_id, google_item("Team event", "2099-03-05T10:30:00Z", "team1"));
    google.add_event(calendar_id, google_item("Mine", "2099-03-06T10:30:00Z", "mine1"));
    // Each page of such a list names a next one, so a read that did not notice a page it had
    // already asked for would go on without end.
    google.circle_pages(team_id);
    const std::string looping = microsoft.add_calendar("Looping", "Robin Example", "robin@example.com");
    microsoft.add_event(looping, {{"subject", "Looped"}, {"start", outlook_start("2099-03-07T12:00:00")}});
    const std::string work = microsoft.add_calendar("Work", "Robin Example", "robin@example.com");
    microsoft.add_event(work, {{"subject", "Work event"}, {"start", outlook_start("2099-03-08T12:00:00")}});
    microsoft.circle_next_links(looping);

    // Records of earlier pulls, linked to copies the circling calendars no longer list.
    persk::event_record google_earlier = stored(2099, 10, "Earlier in Team");
    google_earlier.gc = {{team_id, "deleted-since"}};
    persk::event_record outlook_earlier = stored(2099, 11, "Earlier in Looping");
    outlook_earlier.microsoft_id = {{"Looping", "AAMkDeletedSince"}};
    outlook_earlier.mc = {"Looping"};
    set_events({google_earlier, outlook_earlier});

    sign_in_google();
    {
        std::lock_guard lock(persk::state_mutex);
        // The circling calendar is first in both accounts' lists, so the events of the second one
        // show that the pull went on to it.
        persk::calendars.google.second = {team_id, calendar_id};
    }
    sign_in_microsoft({"Looping", "Work"});
    dalvo::sync_with(quick);

    // Asked for the first page and for A and B; A named again ends the read.
    EXPECT_EQ(google.requests_to("GET", "/calendar/v3/calendars/" + team_id).size(), 3u);
    EXPECT_EQ(microsoft.requests_to("GET", "/v1.0/me/calendars/" + looping).size(), 3u);
    // Sorted, because the order by start is not the point here.
    std::vector<std::string> left = titles();
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"Earlier in Looping", "Earlier in Team", "Mine", "Work event"}))
        << "nothing of a circling calendar is stored, and nothing of it removed";
    EXPECT_FALSE(lms()) << "the Team calendar was not read completely";
    EXPECT_EQ(chosen().google.second, (std::vector<std::string>{team_id, calendar_id}));
    EXPECT_EQ(chosen().outlook.second, (std::vector<std::string>{"Looping", "Work"}));
    EXPECT_EQ(stored_events(), events());
}

TEST_F(pull, a_list_of_changes_google_no_longer_keeps_is_read_again_whole_and_lms_moves_on) {
    google.add_event(calendar_id, google_item("Planning", "2099-03-05T10:30:00Z", "ev1"));
    sign_in_google();
    google.set_date("Thu, 05 Mar 2020 09:15:02 GMT");
    dalvo::sync_with(quick);
    ASSERT_EQ(lms(), "2020-03-05T09:15:02Z");

    google.add_event(calendar_id, google_item("Added meanwhile", "2099-03-06T10:30:00Z", "ev2"));
    // The limit of 10:00 lies between the two times of this test. The stored 09:15:02 is too old
    // to be answered, while the 11:00:00 that this pull leaves is recent enough for the next one.
    google.forget_changes_before("2020-03-05T10:00:00Z");
    google.set_date("Thu, 05 Mar 2020 11:00:00 GMT");
    google.clear_requests();
    dalvo::sync_with(quick);

    const auto asked = google_lists();
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].param("updatedMin"), "2020-03-05T09:15:02Z");
    // Without the second request the pull would fail from the same old time again and again, since
    // the limit does not move back.
    EXPECT_FALSE(asked[1].has_param("updatedMin")) << "the whole calendar, in the same pull";
    EXPECT_EQ(titles(), (std::vector<std::string>{"Planning", "Added meanwhile"}));
    EXPECT_EQ(lms(), "2020-03-05T11:00:00Z");
    EXPECT_EQ(stored_events(), events());

    google.clear_requests();
    dalvo::sync_with(quick);
    ASSERT_EQ(google_lists().size(), 1u) << "the changes since the new lms are kept";
    // The pull after that asks once, from the new time, and is answered at once. The whole read
    // was needed a single time.
    EXPECT_EQ(google_lists()[0].param("updatedMin"), "2020-03-05T11:00:00Z");
}

TEST_F(pull, a_rate_limit_answered_as_403_is_waited_out_within_the_pull) {
    google.add_event(calendar_id, google_item("Planning", "2099-03-05T10:30:00Z"));
    sign_in_google();
    // One refusal because of the rate, after which the retry gets the list. That makes the two
    // list requests counted below.
    google.fail_next(fakes::fault::rate_limit_exceeded, 1, "/calendar/v3/calendars/");
    dalvo::sync_with(quick);

    EXPECT_EQ(titles(), (std::vector<std::string>{"Planning"}));
    EXPECT_EQ(google_lists().size(), 2u);
    EXPECT_TRUE(lms());

    google.add_event(calendar_id, google_item("Review", "2099-03-06T10:30:00Z"));
    // Four refusals are ready, enough for the first try and three retries, yet the count below
    // shows that one was used. The same status 403 is thus treated differently depending on the
    // reason it gives.
    google.fail_next(fakes::fault::forbidden, 4, "/calendar/v3/calendars/");
    google.clear_requests();
    const auto kept = lms();
    dalvo::sync_with(quick);
    EXPECT_EQ(google_lists().size(), 1u) << "another 403 is a refusal, not asked again";
    EXPECT_EQ(titles(), (std::vector<std::string>{"Planning"}));
    // The calendar was refused, so the time stays and the event added before this pull can still
    // arrive with a later one.
    EXPECT_EQ(lms(), kept);
}

TEST_F(pull, outlook_starts_in_windows_zone_names_arrive_at_their_local_time_and_graph_is_asked_for_utc) {
    const std::string work = microsoft.add_calendar("Work", "Robin Example", "robin@example.com");
    // The time has no offset, only a zone under its Windows name. In July that zone is on summer
    // time, seven hours behind UTC, although the name says Standard.
    microsoft.add_event(work, {{"subject", "Call with Seattle"},
                               {"start", {{"dateTime", "2031-07-10T09:00:00.0000000"},
                                          {"timeZone", "Pacific Standard Time"}}}});
    microsoft.add_event(work, {{"subject", "Call with Berlin"},
                               {"start", {{"dateTime", "2031-01-10T09:00:00.0000000"},
                                          {"timeZone", "W. Europe Standard Time"}}}});
    // A machine zone that the fake Graph does not take as a name: the pull must not depend on it.
    sign_in_microsoft({"Work"}, "Europe/Vienna");
    dalvo::sync_with(quick);

    ASSERT_EQ(titles(), (std::vector<std::string>{"Call with Berlin", "Call with Seattle"}));
    // Berlin and Vienna share their time, so 09:00 in January stays 09:00 on the 10th.
    EXPECT_EQ((std::vector<int>{events()[0].day, events()[0].hour}), (std::vector<int>{10, 9}));
    // 09:00 in Seattle at UTC-7 is 16:00 UTC, and Vienna in July is at UTC+2, which gives 18:00 on
    // the same day.
    EXPECT_EQ((std::vector<int>{events()[1].day, events()[1].hour}), (std::vector<int>{10, 18})) << "09:00 PDT";
    const auto lists = microsoft.requests_to("GET", "/v1.0/me/calendars/" + work + "/events");
    ASSERT_FALSE(lists.empty());
    // The request names UTC and not the machine's zone. Times come back in one known zone and are
    // converted here, whatever the machine's zone is called.
    for (const auto& list : lists) EXPECT_EQ(list.header("prefer"), "outlook.timezone=\"UTC\"");
}

TEST_F(pull, a_google_event_in_new_york_shows_at_its_hour_on_a_machine_in_london) {
    // Years whose summer time the system's zone files still spell out.
    setenv("TZ", "Europe/London", 1);
    // 09:00 at -04:00 is 13:00 UTC, and London in July is an hour ahead of UTC, so the record
    // shows 14:00.
    nlohmann::json item = google_item("Call with New York", "2031-07-10T09:00:00-04:00");
    item["start"]["timeZone"] = "America/New_York";
    google.add_event(calendar_id, item);
    // This start has no offset, so the zone beside it has to be used: New York in January is five
    // hours behind UTC, and 09:00 there is 14:00 in London.
    nlohmann::json written_in_its_zone = google_item("Winter call", "2031-01-10T09:00:00");
    written_in_its_zone["start"]["timeZone"] = "America/New_York";
    google.add_event(calendar_id, written_in_its_zone);
    nlohmann::json all_day = google_item("Independence Day", "");
    // A whole day belongs to no zone. It has to stay on 4 July at 00:01 and not slip to a
    // neighbouring day by a conversion.
    all_day["start"] = {{"date", "2031-07-04"}};
    google.add_event(calendar_id, all_day);
    sign_in_google();
    dalvo::sync_with(quick);

    ASSERT_EQ(titles(), (std::vector<std::string>{"Winter call", "Independence Day", "Call with New York"}));
    EXPECT_EQ((std::vector<int>{events()[0].hour, events()[0].minute}), (std::vector<int>{14, 0}));
    EXPECT_EQ((std::vector<int>{events()[1].day, events()[1].hour, events()[1].minute}), (std::vector<int>{4, 0, 1}));
    EXPECT_EQ((std::vector<int>{events()[2].day, events()[2].hour}), (std::vector<int>{10, 14}));
}

TEST_F(pull, a_refused_refresh_signs_the_account_out_and_the_other_is_still_pulled) {
    sync_test::recording_window window;
    // Points the program at a local object, so it has to be set back to null before the test ends
    // and the window is destroyed.
    persk::cl = &window;
    google.add_event(calendar_id, google_item("Not pulled", "2099-03-05T10:30:00Z"));
    const std::string work = microsoft.add_calendar("Work", "Robin Example", "robin@example.com");
    microsoft.add_event(work, {{"subject", "Pulled"}, {"start", outlook_start("2099-03-07T12:00:00")}});
    sign_in_google();
    sign_in_microsoft({"Work"});
    {
        std::lock_guard lock(persk::state_mutex);
        // Filled as it would be after a real sign-in, so the check below can show that losing the
        // account clears the saved sign-in too.
        persk::google_code = persk::gao->credentials();
    }
    const std::optional<std::string> lms_before = lms();
    // Both steps are needed. The expired access token forces the client to ask for a new one, and
    // the revoked refresh token makes that request fail for good.
    google.revoke_refresh_tokens();
    google.expire_access_tokens();
    dalvo::sync_with(quick);

    EXPECT_EQ(titles(), (std::vector<std::string>{"Pulled"}));
    {
        std::lock_guard lock(persk::state_mutex);
        EXPECT_EQ(persk::gao, nullptr);
        EXPECT_EQ(persk::google_code, nullptr) << "the save at exit stores no Google sign-in";
        EXPECT_NE(persk::mao, nullptr);
    }
    // No Google calendar was read, so there is no new time to move to.
    EXPECT_EQ(lms(), lms_before);
    EXPECT_EQ(window.recorded(), (std::vector<std::string>{"google: Authorise with Google Calendar.", "repaint"}));

    microsoft.revoke_refresh_tokens();
    microsoft.expire_access_tokens();
    dalvo::sync_with(quick);
    {
        std::lock_guard lock(persk::state_mutex);
        EXPECT_EQ(persk::mao, nullptr);
    }
    // The third entry, after the two from the pull before. at() throws if the second sign-out told
    // the window nothing.
    EXPECT_EQ(window.recorded().at(2), "microsoft: Log in to Microsoft Calendar.");
    persk::cl = nullptr;
}

TEST_F(pull, ten_new_events_ahead_play_the_sound_once) {
    // The day is padded to two digits: 9 gives "2099-06-09" and 10 gives "2099-06-10".
    for (int day = 1; day <= 10; ++day)
        google.add_event(calendar_id, google_item("Event " + std::to_string(day),
                                                  "2099-06-" + std::string(day < 10 ? "0" : "") +
                                                      std::to_string(day) + "T10:00:00Z"));
    sign_in_google();
    const double before = epoch_now();
    dalvo::sync();
    const double after = epoch_now();

    ASSERT_NE(persk::handle, nullptr);
    // The value lies a minute ahead of the moment the sound played, between 60 seconds after the
    // start of the pull and 60 seconds after its end. It marks the time until which further new
    // events stay silent.
    EXPECT_GE(last_notify(), before + 60);
    EXPECT_LE(last_notify(), after + 60);

    // Within the minute another new event stays silent.
    const auto sound = persk::handle;
    google.add_event(calendar_id, google_item("One more", "2099-06-20T10:00:00Z"));
    dalvo::sync();
    EXPECT_EQ(events().size(), 11u);
    // The variable sound still owns the first sound, so a newly made one could not have the same
    // address. Equal pointers therefore mean that nothing new was played.
    EXPECT_EQ(persk::handle, sound);
    // The silent minute is not made longer by the event that arrived within it.
    EXPECT_LE(last_notify(), after + 60);
}

TEST_F(pull, new_events_that_began_before_the_pull_are_added_silently) {
    google.add_event(calendar_id, google_item("Long ago", "2001-06-01T10:00:00Z"));
    // Built in place, because the item needs its rule added. The series began in 2001 but still
    // runs, so it is stored where the single event is not.
    google.add_event(calendar_id, [] {
        nlohmann::json item = google_item("Weekly since long ago", "2001-06-01T10:00:00Z");
        item["recurrence"] = {"RRULE:FREQ=WEEKLY"};
        return item;
    }());
    sign_in_google();
    dalvo::sync();
    // The upkeep moves the series to an occurrence still ahead, yet no sound plays: what counts is
    // that the event itself began long before the pull.
    EXPECT_EQ(persk::handle, nullptr);
    EXPECT_EQ(last_notify(), 0);
    EXPECT_EQ(titles(), (std::vector<std::string>{"Weekly since long ago"})) << "the one-off past event is gone";
}

TEST_F(pull, with_the_sound_switched_off_nothing_plays) {
    persk::event_notify = false;
    google.add_event(calendar_id, google_item("Ahead", "2099-06-01T10:00:00Z"));
    sign_in_google();
    dalvo::sync();
    // The switch silences the sound only; the event is stored as usual.
    EXPECT_EQ(events().size(), 1u);
    EXPECT_EQ(persk::handle, nullptr);
    EXPECT_EQ(last_notify(), 0);
}

TEST_F(pull, an_exact_match_is_silent_and_a_changed_one_plays_the_sound) {
    google.add_event(calendar_id, google_item("Planning", "2099-03-05T10:30:00Z", "ev1"));
    sign_in_google();
    dalvo::sync();
    // Both are cleared, because the first pull has just played the sound. Within its silent minute
    // a sound played wrongly by the second pull would go unnoticed.
    persk::handle.reset();
    persk::last_notify = 0;

    // Without the time the same event is listed again in full. That makes the test one of an exact
    // match and not of an empty list of changes.
    persk::lms.reset();
    dalvo::sync();
    EXPECT_EQ(persk::handle, nullptr) << "the same event again";
    EXPECT_EQ(events().size(), 1u);

    // An attendee is added while title and start stay the same, so the change has to be noticed
    // from another field.
    persk::gao->events_patch(calendar_id, "ev1",
                             {{"attendees", {{{"email", "kim@example.com"}, {"responseStatus", "needsAction"}}}}});
    dalvo::sync();
    EXPECT_NE(persk::handle, nullptr) << "the event changed in the cloud";
    ASSERT_EQ(events().size(), 1u);
    // Google's own word "needsAction" is kept for an open answer, while the Outlook test above
    // expects "NeedsResponse".
    EXPECT_EQ(events()[0].attenders,
              (std::vector<persk::attendee_entry>{{"kim@example.com", "needsAction", false}}));
}

TEST_F(pull, a_sound_that_cannot_play_does_not_end_the_pull) {
    test_support::temp_folder elsewhere;
    // Remembered so that the test can go back before the temporary folder is removed.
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
    // The old folder is stored in the initializer, before the body changes it. If the change
    // throws, the object does not exist and there is nothing to undo.
    explicit current_folder(const std::string& folder) : before_(std::filesystem::current_path()) {
        std::filesystem::current_path(folder);
    }
    // Runs on a failed ASSERT and on an exception as well, which a plain call at the end of the
    // test would not.
    ~current_folder() { std::filesystem::current_path(before_); }

private:
    std::filesystem::path before_;
};

TEST_F(pull, a_portable_run_writes_events_dat_into_a_data_folder_it_makes) {
    set_events({stored(2099, 9, "Later")});
    persk::portable = 1;
    {
        test_support::temp_folder here;
        // Declared after the temporary folder and so destroyed before it: the process has left the
        // folder by the time it is removed.
        current_folder inside(here.path(""));
        dalvo::sync();
        // The file is looked for under the current folder, where no data folder existed before the
        // pull. Decoding it proves that it was written whole and not just created.
        EXPECT_EQ(dalvo::codec::decode_events(platform::paths::read_file(here.path("data/events.dat"))), events());
    }
    {
        // An entry named data that is a file: no folder can be made there, so nothing is written.
        test_support::temp_folder here;
        current_folder inside(here.path(""));
        platform::paths::write_file_atomically(here.path("data"), "not a folder");
        // The pull in the first half set this to 1, so it is cleared to show that the second pull
        // sets it again.
        persk::refresh = 0;
        dalvo::sync();
        EXPECT_EQ(platform::paths::read_file(here.path("data")), "not a folder");
        EXPECT_EQ(persk::refresh, 1) << "the store's upkeep ran before the write";
    }
}

TEST_F(pull, two_pulls_take_turns) {
    google.add_event(calendar_id, google_item("Planning", "2099-03-05T10:30:00Z"));
    sign_in_google();
    // Both threads run the same pull on the same state. Either of them may go first, so the checks
    // below do not depend on which one did.
    std::thread first(dalvo::sync);
    std::thread second(dalvo::sync);
    first.join();
    second.join();

    const auto lists = google_lists();
    ASSERT_EQ(lists.size(), 2u);
    // Exactly one of the two lists asks for changes. Had the pulls overlapped before a time was
    // stored, both would have asked for the whole calendar.
    EXPECT_NE(lists[0].has_param("updatedMin"), lists[1].has_param("updatedMin"))
        << "the second pull asked with what the first one left";
    EXPECT_EQ(events().size(), 1u);
}

TEST(lms, moves_on_when_every_chosen_calendar_was_read_and_the_picker_did_not_reset_it) {
    // The field asked_since is the time the pull sent with its requests, and complete holds the
    // calendars it read to the end. The now_ fields are what the shared state holds when the pull
    // finishes, as the picker may have changed it meanwhile.
    struct row {
        std::string what;
        std::optional<std::string> asked_since;
        std::set<std::string> complete;
        std::optional<std::string> now_lms;
        std::vector<std::string> now_calendars;
        std::optional<std::string> expected;
    };
    const std::string t0 = "2030-01-01T10:00:00Z", t1 = "2030-01-01T11:00:00.500000Z";
    // The time moves to t1 if it still equals the one the pull asked with and each calendar chosen
    // now was read. "a calendar skipped" lacks b and keeps t0. "reset meanwhile" asked with t0 but
    // finds no time, so the reset stands. "calendar switched on meanwhile" read a alone, so b
    // still needs its whole read. With no calendar chosen, nothing is unread and the time moves.
    const std::vector<row> rows = {
        {"first pull", std::nullopt, {"a"}, std::nullopt, {"a"}, t1},
        {"later pull", t0, {"a", "b"}, t0, {"a", "b"}, t1},
        {"no calendar chosen", t0, {}, t0, {}, t1},
        {"a calendar skipped", t0, {"a"}, t0, {"a", "b"}, t0},
        {"reset meanwhile", t0, {"a"}, std::nullopt, {"a"}, std::nullopt},
        {"calendar switched on meanwhile", std::nullopt, {"a"}, std::nullopt, {"a", "b"}, std::nullopt},
        {"a calendar dropped as gone", t0, {"a"}, t0, {"a"}, t1},
    };
    for (const row& r : rows) {
        // Set without the mutex, as no other thread is running in this test.
        persk::lms = r.now_lms;
        persk::calendars.google.second = r.now_calendars;
        dalvo::move_lms_on(r.asked_since, r.complete, t1);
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
    // The fraction is written in microseconds with leading zeros: 5 microseconds give ".000005"
    // and 900 milliseconds give ".900000". The 999 nanoseconds are less than one microsecond and
    // are cut off, so no fraction is written at all.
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

// Does not use the fixture, whose SetUp already runs the loader. Here the pull has to start first,
// so the test builds the state and the sign-in by itself.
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
    // Written to the file and not put into memory, so these events reach the store through the
    // loader alone.
    state.write_events_file({stored(2099, 1, "Stored")});

    // Written by the pull's thread and read by the test's thread, hence atomic.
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
    // Puts the stored events in place, which lets the waiting pull go on. It has to come before
    // the join, or the join would not return.
    dalvo::load_settings(state.folder().string());
    early.join();

    std::vector<std::string> titles;
    for (const persk::event_record& r : state.events()) titles.push_back(r.text);
    // The pulled event on 5 March comes before the stored one on 1 May 2099. Both being there
    // shows that the pull added to the loaded events and did not replace them.
    EXPECT_EQ(titles, (std::vector<std::string>{"Pulled", "Stored"}));
    EXPECT_EQ(state.stored_events(), state.events());
    // There is no TearDown here to do it. The sign-out has to come while the local fake server
    // still exists.
    state.sign_out();
}
