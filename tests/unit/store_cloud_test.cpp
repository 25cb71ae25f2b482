// New events' cloud copies and their deletion, against the fake Google and Microsoft servers.
#include <gtest/gtest.h>

#include <chrono>

#include "dalvo/cloud/google_calendar_client.hpp"
#include "dalvo/cloud/microsoft_calendar_client.hpp"
#include "dalvo/event_record.hpp"
#include "dalvo/remove_event.hpp"
#include "fakes/fake_google.hpp"
#include "fakes/fake_microsoft.hpp"
#include "fakes/signed_in.hpp"
#include "persk/persk.hpp"
#include "store_support.hpp"

namespace cloud = dalvo::cloud;
using namespace std::chrono_literals;

namespace {

const std::string primary = "primary@example.com";
const std::string team = "team@group.calendar.google.com";

// The copies to make, set by name.
dalvo::new_event_options copies(bool ag, bool am, std::vector<persk::cloud_link> gc = {}, std::vector<std::string> mc = {}) {
    // Both lists are taken by value and moved in, so a test can write them in braces and leave out
    // the ones it does not need.
    dalvo::new_event_options options;
    options.ag = ag;
    options.am = am;
    options.gc = std::move(gc);
    options.mc = std::move(mc);
    return options;
}

// Starts a test with two calendars on each fake server and nobody signed in, so that a test signs
// in to just the services it is about. Clients reach the code under test through the persk
// globals, which is why the shared state is reset on both sides of a test.
class store_cloud : public ::testing::Test {
protected:
    void SetUp() override {
        store_test::reset_shared_state();
        // Set after the reset, and fixed to one zone, so that the times expected in the Google
        // requests do not depend on the machine that runs the tests.
        persk::localtz = "Europe/Berlin";
        google.add_calendar(primary, "Mine");
        google.add_calendar(team, "Team");
        // The ids are kept because request paths and the fake's listings go by id, while links and
        // options name an Outlook calendar by its title. The first calendar belongs to the
        // signed-in user, the second to someone else.
        outlook = microsoft.add_calendar("Calendar", microsoft.user_name, microsoft.user_address);
        outlook_team = microsoft.add_calendar("Team", "Sam Example", "sam@example.com");
    }
    // Runs while the fakes are still alive, as members are destroyed only after TearDown.
    void TearDown() override { store_test::reset_shared_state(); }

    void sign_in_google() {
        persk::gao = fakes::signed_in_google(google);
    }
    void sign_in_microsoft() {
        persk::mao = fakes::signed_in_microsoft(microsoft);
    }

    // Makes one event through dalvo::new_event and returns its record, which holds the links to
    // the copies. Unless a test says otherwise it is a single event with one guest at 19:30 on 6
    // May 2030, and the assertions below count on those values.
    static persk::event_record build(dalvo::new_event_options options, std::vector<bool> reminders = {false, false, false},
                                     int year = 2030, int month = 5, int day = 6, int hour = 19, int minute = 30,
                                     std::string title = "Dinner") {
        return dalvo::new_event(year, month, day, hour, minute, "Home", std::string("Never."), std::move(title), "Single.",
                                std::move(reminders), {{"guest@example.org", "needsAction", std::nullopt}}, "", "",
                                std::move(options));
    }

    // An Outlook event of that title and start, made in the calendar as a user would.
    std::string outlook_event(const std::string& calendar_name, const std::string& title, int hour, int minute) {
        // Goes through the client and not through dalvo::new_event, so no record has a link to
        // this event. That lets the deletion tests set up events that merely look like a copy.
        cloud::outlook_event made = persk::mao->new_event(persk::mao->calendar(calendar_name));
        made.subject = title;
        made.year = 2030, made.month = 5, made.day = 6, made.hour = hour, made.minute = minute;
        persk::mao->save(made);
        // The id is read after the save, when the server has seen the event.
        return made.object_id;
    }

    std::vector<std::string> outlook_subjects(const std::string& calendar_id) const {
        std::vector<std::string> subjects;
        for (const auto& event : microsoft.events(calendar_id)) subjects.push_back(event["subject"].get<std::string>());
        return subjects;
    }

    fakes::fake_google google;
    fakes::fake_microsoft microsoft;
    std::string outlook, outlook_team;
};

TEST_F(store_cloud, google_copies_in_every_calendar_in_order) {
    sign_in_google();
    auto r = build(copies(true, false, {{primary, std::nullopt}, {team, std::nullopt}}));
    // One insert is sent for each calendar, in the order of the list.
    auto inserts = google.requests_to("POST", "/calendar/v3/calendars/");
    ASSERT_EQ(inserts.size(), 2u);
    EXPECT_NE(inserts[0].path.find(primary), std::string::npos);
    EXPECT_NE(inserts[1].path.find(team), std::string::npos);
    // Both calendars get the same body. The end is an hour after the start, 19:30 to 20:30, and
    // both are local times with the zone named beside them instead of an offset. The title serves
    // as the description too.
    for (const auto& insert : inserts) {
        EXPECT_EQ(insert.param("sendUpdates"), "all");
        auto body = insert.json();
        EXPECT_EQ(body["summary"], "Dinner");
        EXPECT_EQ(body["description"], "Dinner");
        EXPECT_EQ(body["start"], (nlohmann::json{{"dateTime", "2030-05-06T19:30:00"}, {"timeZone", "Europe/Berlin"}}));
        EXPECT_EQ(body["end"], (nlohmann::json{{"dateTime", "2030-05-06T20:30:00"}, {"timeZone", "Europe/Berlin"}}));
        EXPECT_EQ(body["attendees"][0]["email"], "guest@example.org");
    }
    ASSERT_EQ(r.gc.size(), 2u);
    EXPECT_EQ(r.gc[0].calendar, primary);
    EXPECT_EQ(r.gc[1].calendar, team);
    // Both ids must be there before they are dereferenced below.
    ASSERT_TRUE(r.gc[0].event_id && r.gc[1].event_id);
    EXPECT_FALSE(google.event(primary, *r.gc[0].event_id).is_null());
    EXPECT_FALSE(google.event(team, *r.gc[1].event_id).is_null());
    EXPECT_TRUE(r.microsoft_id.empty());
}

TEST_F(store_cloud, the_end_of_a_google_copy_rolls_into_the_next_year) {
    sign_in_google();
    // One hour after 23:30 on 31 December 2024 is 00:30 on 1 January 2025, so the carry has to
    // pass through day, month and year.
    build(copies(true, false, {{primary, std::nullopt}}), {false, false, false}, 2024, 12, 31, 23, 30);
    auto body = google.requests_to("POST", "/calendar/v3/calendars/").at(0).json();
    EXPECT_EQ(body["start"]["dateTime"], "2024-12-31T23:30:00");
    EXPECT_EQ(body["end"]["dateTime"], "2025-01-01T00:30:00");
}

TEST_F(store_cloud, no_request_without_calendars_or_without_asking) {
    sign_in_google();
    sign_in_microsoft();
    // Asks for copies at both services but names no calendar; the next call names calendars but
    // does not ask. Neither half is enough to send a request.
    build(copies(true, true));
    build(copies(false, false, {{primary, std::nullopt}}, {"Calendar"}));
    EXPECT_TRUE(google.requests_to("POST", "/").empty());
    // Counts only POST requests under /v1.0, where the Graph calls go.
    EXPECT_TRUE(microsoft.requests_to("POST", "/v1.0").empty());
}

TEST_F(store_cloud, a_time_out_of_range_fails_before_any_copy) {
    sign_in_google();
    // Hour 24 is the first one past the valid 0 to 23. The range check has to come before the
    // requests, or a copy would stay in the calendar for an event that was never made.
    EXPECT_THROW(build(copies(true, false, {{primary, std::nullopt}}), {}, 2030, 5, 6, 24, 0), std::out_of_range);
    EXPECT_TRUE(google.requests_to("POST", "/").empty());
}

TEST_F(store_cloud, outlook_copies_with_their_reminders) {
    sign_in_microsoft();
    struct reminder_case {
        std::vector<bool> flags;
        std::optional<int> minutes;
    };
    // The second flag gives 60 minutes and wins over the first, which gives 15; the third alone
    // sets no reminder. So {true, true, true} gives 60 and {true, false, true} gives 15.
    const reminder_case cases[] = {{{true, true, true}, 60}, {{true, false, true}, 15}, {{false, true, false}, 60},
                                   {{false, false, true}, std::nullopt}};
    for (const reminder_case& c : cases) {
        // The copies of earlier cases stay on the fake, so each copy is looked up by the id in its
        // link and not by its place in a listing.
        auto r = build(copies(false, true, {}, {"Calendar", "Team"}), c.flags);
        ASSERT_EQ(r.microsoft_id.size(), 2u);
        EXPECT_EQ(r.microsoft_id[0].calendar, "Calendar");
        EXPECT_EQ(r.microsoft_id[1].calendar, "Team");
        for (const auto& link : r.microsoft_id) {
            ASSERT_TRUE(link.event_id);
            auto copy = microsoft.event(*link.event_id);
            ASSERT_FALSE(copy.is_null());
            EXPECT_EQ(copy["subject"], "Dinner");
            EXPECT_EQ(copy["attendees"][0]["emailAddress"]["address"], "guest@example.org");
            // Minutes that stand beside a switched-off reminder count as no reminder, so both
            // fields are needed before the number is compared.
            const bool reminds = copy.value("isReminderOn", false) && copy.contains("reminderMinutesBeforeStart");
            EXPECT_EQ(reminds ? std::optional<int>(copy["reminderMinutesBeforeStart"].get<int>()) : std::nullopt, c.minutes);
            // Reads the copy through the client as well, to show that the start sent comes back as
            // the same local date and time.
            auto read_back = persk::mao->event(persk::mao->calendar(link.calendar), *link.event_id);
            ASSERT_TRUE(read_back);
            EXPECT_EQ(std::tie(read_back->year, read_back->month, read_back->day, read_back->hour, read_back->minute),
                      std::make_tuple(2030, 5, 6, 19, 30));
        }
    }
}

// Graph documents Windows zone names for the zone of a start: the copy names the machine's zone
// so, or gives its start in UTC where no Windows zone stands for it.
TEST_F(store_cloud, the_outlook_copy_names_its_zone_as_graph_documents_zones_for_each_machine_zone) {
    // Pairs a machine's zone with the zone name and the start that the create request has to carry
    // for it.
    struct zone_case {
        std::string machine;
        std::string sent_zone;
        std::string sent_start;
    };
    // The first five keep the local 19:30 and differ only in the zone name. The last one has to
    // move the start: 19:30 less two hours is 17:30 in UTC.
    const zone_case cases[] = {
        {"Europe/Madrid", "Romance Standard Time", "2030-05-06T19:30:00"},
        {"Asia/Kolkata", "India Standard Time", "2030-05-06T19:30:00"},
        {"Europe/Kyiv", "FLE Standard Time", "2030-05-06T19:30:00"},
        {"America/Toronto", "Eastern Standard Time", "2030-05-06T19:30:00"},
        {"Etc/UTC", "UTC", "2030-05-06T19:30:00"},
        // Two hours ahead of UTC in May, and no Windows zone keeps that clock.
        {"Antarctica/Troll", "UTC", "2030-05-06T17:30:00"},
    };
    for (const zone_case& c : cases) {
        SCOPED_TRACE(c.machine);
        // Builds the client by hand because the machine's zone is one of its options. The store
        // comes from a client that is already signed in, so no new sign-in is needed.
        persk::mao = std::make_shared<cloud::microsoft_calendar_client>(
            std::pair{microsoft.app_id, microsoft.secret}, fakes::signed_in_microsoft(microsoft)->store(),
            cloud::microsoft_calendar_client::options{microsoft.login_base(), microsoft.graph_base(), c.machine, 2s});
        // Drops the requests of the sign-in and of earlier cases, so that exactly one create can
        // be expected below.
        microsoft.clear_requests();
        const auto r = build(copies(false, true, {}, {"Calendar"}));
        ASSERT_EQ(r.microsoft_id.size(), 1u);
        const auto create = microsoft.requests_to("POST", "/v1.0/me/calendars/" + outlook + "/events");
        ASSERT_EQ(create.size(), 1u);
        const nlohmann::json body = create[0].json();
        EXPECT_EQ(body["start"], (nlohmann::json{{"dateTime", c.sent_start}, {"timeZone", c.sent_zone}}));
        EXPECT_EQ(body["end"]["timeZone"], c.sent_zone);
        auto read_back = persk::mao->event(persk::mao->calendar("Calendar"), *r.microsoft_id[0].event_id);
        ASSERT_TRUE(read_back);
        // Compares local values, so the start sent as 17:30 UTC in the last case must come back as
        // 19:30.
        EXPECT_EQ(std::tie(read_back->day, read_back->hour, read_back->minute), std::make_tuple(6, 19, 30))
            << "the same moment, on the machine's clock";
    }
}

TEST_F(store_cloud, google_copies_stay_when_outlook_fails) {
    sign_in_google();
    sign_in_microsoft();
    // One failure waits at the events path of each calendar and one at /me/events, so the create
    // fails whichever of these paths it takes.
    microsoft.fail_next(fakes::fault::status_500, 1, "/v1.0/me/calendars/" + outlook + "/events");
    microsoft.fail_next(fakes::fault::status_500, 1, "/v1.0/me/calendars/" + outlook_team + "/events");
    microsoft.fail_next(fakes::fault::status_500, 1, "/v1.0/me/events");
    EXPECT_ANY_THROW(build(copies(true, true, {{primary, std::nullopt}}, {"Calendar"})));
    // The Google copies are made first, and a later Outlook failure does not take them back.
    EXPECT_EQ(google.events(primary).size(), 1u);
    EXPECT_TRUE(microsoft.events(outlook).empty());
}

TEST_F(store_cloud, a_google_failure_stops_before_outlook) {
    sign_in_google();
    sign_in_microsoft();
    // The last argument lets one matching request pass, so the insert into the first calendar
    // succeeds and the one into the second fails.
    google.fail_next(fakes::fault::status_500, 1, "/calendar/v3/calendars/", 1);
    EXPECT_ANY_THROW(build(copies(true, true, {{primary, std::nullopt}, {team, std::nullopt}}, {"Calendar"})));
    EXPECT_EQ(google.events(primary).size(), 1u);  // made before the failure, and left
    // The exception leaves before the Outlook copies are begun.
    EXPECT_TRUE(microsoft.events(outlook).empty());
}

TEST_F(store_cloud, google_copies_are_deleted_by_their_links_in_order) {
    sign_in_google();
    auto r = build(copies(true, false, {{primary, std::nullopt}, {team, std::nullopt}}));
    r.gc.push_back({"bare@example.com", std::nullopt});  // no copy was made there: nothing is sent
    dalvo::remove_event(r, "google");
    auto deletes = google.requests_to("DELETE", "/");
    // The record now has three links but only two with an event id, which makes two requests, sent
    // in the order of the links.
    ASSERT_EQ(deletes.size(), 2u);
    EXPECT_NE(deletes[0].path.find(*r.gc[0].event_id), std::string::npos);
    EXPECT_NE(deletes[1].path.find(*r.gc[1].event_id), std::string::npos);
    // The Google fake keeps a deleted event and marks it cancelled, so the status is checked here;
    // the Outlook fake returns null for a deleted event.
    EXPECT_EQ(google.event(primary, *r.gc[0].event_id)["status"], "cancelled");
    EXPECT_EQ(google.event(team, *r.gc[1].event_id)["status"], "cancelled");
}

TEST_F(store_cloud, a_failed_google_delete_stops_the_rest) {
    sign_in_google();
    auto r = build(copies(true, false, {{primary, std::nullopt}, {team, std::nullopt}}));
    // Set after the event is built, because the inserts use the same path prefix and the first of
    // them would otherwise use up the failure.
    google.fail_next(fakes::fault::status_500, 1, "/calendar/v3/calendars/");
    EXPECT_ANY_THROW(dalvo::remove_event(r, "google"));
    // The one request is the delete that failed. Its exception ends the loop, so the copy in the
    // second calendar is left as it was.
    EXPECT_EQ(google.requests_to("DELETE", "/").size(), 1u);
    EXPECT_NE(google.event(team, *r.gc[1].event_id).value("status", ""), "cancelled");
}

TEST_F(store_cloud, nothing_happens_without_a_sign_in_or_for_another_word) {
    // A record made by hand, so it can carry links although nobody is signed in yet.
    auto r = store_test::record(2030, 5, 6, 19, 30, "Dinner");
    r.gc = {{primary, "e1"}};
    r.mc = {"Calendar"};
    // Without a client for the service the removal returns quietly, even though the record names a
    // copy to delete.
    EXPECT_NO_THROW(dalvo::remove_event(r, "google"));
    EXPECT_NO_THROW(dalvo::remove_event(r, "microsoft"));
    sign_in_google();
    sign_in_microsoft();
    // Both clients are there now, but the only words acted on in these tests are google and
    // microsoft.
    dalvo::remove_event(r, "outlook");
    EXPECT_TRUE(google.requests().empty());
    EXPECT_TRUE(microsoft.requests_to("DELETE", "/").empty());
}

TEST_F(store_cloud, the_linked_outlook_copy_is_the_one_deleted) {
    sign_in_microsoft();
    // An unrelated event of the same title and time comes first in the listing.
    outlook_event("Calendar", "Dinner", 19, 30);
    // Title and start equal those of the event made above, so only the link can tell the two
    // apart.
    auto r = build(copies(false, true, {}, {"Calendar"}));
    dalvo::remove_event(r, "microsoft");
    ASSERT_EQ(microsoft.events(outlook).size(), 1u);
    EXPECT_TRUE(microsoft.event(*r.microsoft_id[0].event_id).is_null());

    // The copy is gone already: the other one stays.
    dalvo::remove_event(r, "microsoft");
    // A link whose copy is gone must not lead to a search by title and time: that would delete the
    // unrelated event, which matches in both. The missing copy is no error either.
    EXPECT_EQ(microsoft.events(outlook).size(), 1u);
}

TEST_F(store_cloud, without_links_the_first_match_of_each_calendar_is_deleted) {
    sign_in_microsoft();
    outlook_event("Calendar", "Dinner", 19, 31);  // a minute later
    outlook_event("Calendar", "Supper", 19, 30);  // another title
    const std::string first = outlook_event("Calendar", "Dinner", 19, 30);
    const std::string second = outlook_event("Calendar", "Dinner", 19, 30);
    const std::string in_team = outlook_event("Team", "Dinner", 19, 30);
    // Made by hand with calendar names only. With no links to go by, the removal searches each
    // named calendar for the same title and the same start to the minute.
    auto r = store_test::record(2030, 5, 6, 19, 30, "Dinner");
    r.mc = {"Calendar", "Team"};
    dalvo::remove_event(r, "microsoft");
    EXPECT_TRUE(microsoft.event(first).is_null());
    EXPECT_FALSE(microsoft.event(second).is_null());
    EXPECT_TRUE(microsoft.event(in_team).is_null());
    // Four events were made in this calendar and one was deleted. The second exact match stays,
    // since the search stops at the first one in each calendar.
    EXPECT_EQ(microsoft.events(outlook).size(), 3u);
}

}  // namespace
