// Sending attendee changes back to an event's Google and Outlook copies, against the fake servers.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>

#include "dalvo/cloud/cloud_error.hpp"
#include "dalvo/cloud/google_calendar_client.hpp"
#include "dalvo/cloud/microsoft_calendar_client.hpp"
#include "dalvo/sync/send_back.hpp"
#include "fakes/fake_google.hpp"
#include "fakes/fake_microsoft.hpp"
#include "fakes/signed_in.hpp"
#include "persk/persk.hpp"

namespace cloud = dalvo::cloud;
using namespace std::chrono_literals;

namespace {

const std::string primary = "primary@example.com";
const std::string team = "team@group.calendar.google.com";
// The user's address, which the Google items mark with `self`. One Outlook test stores it in other
// letter case to check that addresses are compared without regard to case.
const std::string me = "robin@example.com";

// The event list and both sign-ins are shared by the whole process, so what one test leaves would
// reach the next. The inner block releases the events mutex before the state mutex is taken; the
// two are never held together here.
void reset_shared_state() {
    {
        std::lock_guard lock(persk::events_mutex);
        persk::events.clear();
    }
    std::lock_guard lock(persk::state_mutex);
    persk::gao.reset();
    persk::mao.reset();
}

// Each test gets fresh fake servers with two calendars apiece and starts signed out of both
// services. A test signs in only where it needs to, adds server copies, stores records and then
// compares the requests the servers received with the records left in the store.
class send_back : public ::testing::Test {
protected:
    void SetUp() override {
        reset_shared_state();
        google.add_calendar(primary, "Mine");
        google.add_calendar(team, "Team");
        // Records link to an Outlook calendar by its name, such as "Calendar", while request paths
        // carry its id. The ids are kept here for adding events and checking those paths.
        outlook = microsoft.add_calendar("Calendar", microsoft.user_name, microsoft.user_address);
        outlook_team = microsoft.add_calendar("Team", "Sam Example", "sam@example.com");
    }
    // Runs before the fixture's members are destroyed, so the sign-ins made from the fake servers
    // are dropped while those servers still exist.
    void TearDown() override { reset_shared_state(); }

    void sign_in_google() {
        std::lock_guard lock(persk::state_mutex);
        persk::gao = fakes::signed_in_google(google);
    }
    void sign_in_microsoft() {
        std::lock_guard lock(persk::state_mutex);
        persk::mao = fakes::signed_in_microsoft(microsoft);
    }

    // A Google item with the user and one guest, who has a display name Google keeps.
    std::string google_item(const std::string& calendar, const std::string& summary = "Planning") {
        return google.add_event(calendar, {{"summary", summary},
                                           {"start", {{"dateTime", "2030-05-06T10:30:00+02:00"}}},
                                           {"end", {{"dateTime", "2030-05-06T11:30:00+02:00"}}},
                                           {"organizer", {{"email", "boss@example.com"}}},
                                           {"attendees",
                                            {{{"email", me}, {"responseStatus", "needsAction"}, {"self", true}},
                                             {{"email", "guest@example.org"},
                                              {"responseStatus", "accepted"},
                                              {"displayName", "Guest Person"}}}}});
    }

    // Adds an event that starts and ends at the same moment, as only its title, day and attendees
    // matter to these tests. The order of the calls matters too: where several events match, the
    // one added first is expected to win.
    std::string outlook_item(const std::string& calendar_id, const std::string& subject, const std::string& start,
                             std::vector<std::string> attendees = {}) {
        nlohmann::json people = nlohmann::json::array();
        for (const auto& address : attendees)
            people.push_back({{"emailAddress", {{"name", ""}, {"address", address}}}, {"type", "required"}});
        return microsoft.add_event(calendar_id, {{"subject", subject},
                                                 {"start", {{"dateTime", start}, {"timeZone", "Europe/Berlin"}}},
                                                 {"end", {{"dateTime", start}, {"timeZone", "Europe/Berlin"}}},
                                                 {"attendees", people}});
    }

    // A record as the wizard or a pull leaves it, with things a rebuilt record would lose.
    static persk::event_record record(std::string title = "Planning") {
        persk::event_record r;
        r.year = 2030, r.month = 5, r.day = 6, r.hour = 10, r.minute = 30;
        r.category = "Work";
        r.alarmtype = "Repetitive.";
        r.reminders = {true, true, false};
        r.confirmed = "needsAction";
        // "attending" is the local word for the user's own yes. Sending to Google turns it into
        // "accepted", and the stored record follows only then, so a test can tell from this word
        // whether Google was reached.
        r.attenders = {{me, "attending", true}, {"guest@example.org", "accepted", std::nullopt}};
        r.datestr = "Monday, May 6th, 2030";
        r.org = "boss@example.com";
        r.text = std::move(title);
        return r;
    }

    static void store(std::vector<persk::event_record> records) {
        std::lock_guard lock(persk::events_mutex);
        persk::events = std::move(records);
    }
    // Returns a copy taken under the lock, so the comparisons run without holding the mutex.
    static std::vector<persk::event_record> stored() {
        std::lock_guard lock(persk::events_mutex);
        return persk::events;
    }

    fakes::fake_google google;
    fakes::fake_microsoft microsoft;
    std::string outlook, outlook_team;
};

// Both services are signed in, so the silence can only come from the missing links and not from a
// missing sign-in.
TEST_F(send_back, a_record_without_links_reaches_no_service) {
    sign_in_google();
    sign_in_microsoft();
    auto r = record();
    store({r});
    dalvo::update_event(r, 0, "attenders");
    EXPECT_TRUE(google.requests_to("GET", "/calendar/v3/calendars").empty());
    EXPECT_TRUE(google.requests_to("PATCH", "/").empty());
    EXPECT_TRUE(microsoft.requests_to("GET", "/v1.0/me").empty());
    EXPECT_EQ(stored(), std::vector{record()}) << "nothing changes";
}

TEST_F(send_back, google_gets_the_attendee_list_with_accepted_and_only_the_stored_attendees_change) {
    sign_in_google();
    auto id = google_item(primary);
    auto r = record();
    r.gc = {{primary, id}};
    // Microsoft is signed out in this test, so this link sends nothing. It is there to show that
    // links to the other service survive the update.
    r.microsoft_id = {{"Calendar", "AAMk-elsewhere"}};
    r.mc = {"Calendar"};
    // Copied before the call because `update_event` also changes the record passed to it. The
    // expected result is later built from this copy with a single word replaced.
    const auto before = r;
    auto other = record("Other");
    store({other, r});

    dalvo::update_event(r, 1, "attenders");

    auto gets = google.requests_to("GET", "/calendar/v3/calendars/" + primary + "/events/" + id);
    EXPECT_EQ(gets.size(), 1u);
    auto patches = google.requests_to("PATCH", "/calendar/v3/calendars/");
    ASSERT_EQ(patches.size(), 1u);
    EXPECT_EQ(patches[0].path, "/calendar/v3/calendars/" + primary + "/events/" + id);
    EXPECT_EQ(patches[0].param("sendUpdates"), "all");
    // The record says "attending" and knows no display name. "accepted" is therefore the
    // translated answer, while `self` and `displayName` must come from the copy read by the GET.
    // Sending the list from the record alone would lose them.
    const nlohmann::json expected = {
        {"attendees",
         {{{"email", me}, {"responseStatus", "accepted"}, {"self", true}},
          {{"email", "guest@example.org"}, {"responseStatus", "accepted"}, {"displayName", "Guest Person"}}}}};
    EXPECT_EQ(patches[0].json(), expected) << "one key, Google's further keys kept";
    EXPECT_EQ(google.event(primary, id)["attendees"][0]["responseStatus"], "accepted");

    auto after = before;
    after.attenders[0].responseStatus = "accepted";
    EXPECT_EQ(stored(), (std::vector{other, after})) << "alarm type, reminders, links and category stay";
    EXPECT_EQ(r, after) << "the caller's record sees the change too";
}

TEST_F(send_back, every_google_link_is_read_and_patched_and_bare_calendar_ids_send_nothing) {
    sign_in_google();
    auto first = google_item(primary);
    auto second = google_item(team);
    auto r = record();
    // Three links, of which the middle one has a calendar but no event id: two reads and two
    // patches are expected, in the order of the links.
    r.gc = {{primary, first}, {"bare@example.com", std::nullopt}, {team, second}};
    store({r});
    dalvo::update_event(r, 0, "attenders");
    EXPECT_EQ(google.requests_to("GET", "/calendar/v3/calendars/").size(), 2u);
    auto patches = google.requests_to("PATCH", "/calendar/v3/calendars/");
    ASSERT_EQ(patches.size(), 2u);
    EXPECT_EQ(patches[0].path, "/calendar/v3/calendars/" + primary + "/events/" + first);
    EXPECT_EQ(patches[1].path, "/calendar/v3/calendars/" + team + "/events/" + second);
    EXPECT_EQ(google.requests_to("GET", "/calendar/v3/calendars/bare").size(), 0u);
}

// The position given by the caller may be out of date by the time the reply is in, so the record
// is looked up by its contents. Changing whatever lies at that position would mark the wrong event
// as answered.
TEST_F(send_back, the_stored_record_is_found_again_when_a_pull_moved_it_and_left_alone_when_it_is_gone) {
    sign_in_google();
    auto id = google_item(primary);
    auto r = record();
    r.gc = {{primary, id}};
    auto early = record("Early");
    early.hour = 8;
    auto answered = r;
    answered.attenders[0].responseStatus = "accepted";

    // Found at position 0 by the caller; a pull put another record in front meanwhile.
    store({early, r});
    // The update changes its argument, so a copy is sent and `r` keeps the state from before the
    // call for the second half.
    auto sent = r;
    dalvo::update_event(sent, 0, "attenders");
    EXPECT_EQ(stored(), (std::vector{early, answered})) << "the record the caller meant, not the one at pos";

    // A pull replaced it with a fresh copy: the local change is dropped, the copy still gets the list.
    auto fresh = r;
    // One differing field is enough for the stored record to no longer equal the caller's, so it
    // does not count as the same record.
    fresh.alarmtype = "None.";
    store({fresh});
    google.clear_requests();
    sent = r;
    dalvo::update_event(sent, 0, "attenders");
    // Google's copy already says "accepted" from the first call, yet the list is patched again.
    // Outlook differs here: it gets no request when nothing is missing.
    EXPECT_EQ(google.requests_to("PATCH", "/calendar/v3/calendars/").size(), 1u);
    EXPECT_EQ(stored(), std::vector{fresh});
}

// Contents alone cannot tell two equal records apart, so the position decides between them: with 1
// given, the record at 0 must stay as it was.
TEST_F(send_back, of_two_equal_records_the_one_at_pos_is_changed) {
    sign_in_google();
    auto id = google_item(primary);
    auto r = record();
    r.gc = {{primary, id}};
    store({r, r});
    auto sent = r;
    dalvo::update_event(sent, 1, "attenders");
    EXPECT_EQ(stored()[0], r);
    EXPECT_EQ(stored()[1], sent);
}

TEST_F(send_back, signed_out_services_are_skipped_and_the_other_one_still_served) {
    sign_in_microsoft();
    // The copy has the user but not the guest of the record, so there is an address to add and a
    // patch is due.
    auto copy = outlook_item(outlook, "Planning", "2030-05-06T10:30:00.0000000", {me});
    auto r = record();
    r.gc = {{primary, "gid"}};
    r.microsoft_id = {{"Calendar", copy}};
    store({r});
    dalvo::update_event(r, 0, "attenders");
    EXPECT_TRUE(google.requests().empty()) << "signed out of Google";
    auto patches = microsoft.requests_to("PATCH", "/v1.0/me/events/" + copy);
    ASSERT_EQ(patches.size(), 1u);
    EXPECT_EQ(r.attenders[0].responseStatus, "attending") << "Google's word only where Google was reached";

    {
        std::lock_guard lock(persk::state_mutex);
        persk::mao.reset();
    }
    // Cleared so that the check below sees only what the second call sends, now that both services
    // are signed out.
    microsoft.clear_requests();
    dalvo::update_event(r, 0, "attenders");
    EXPECT_TRUE(microsoft.requests().empty()) << "signed out of Microsoft";
}

TEST_F(send_back, outlook_gets_only_the_addresses_it_does_not_have_by_the_linked_copy) {
    sign_in_microsoft();
    // The linked copy has the user already (in another case); a same-titled event of that day lies first.
    outlook_item(outlook, "Planning", "2030-05-06T08:00:00.0000000");
    auto copy = outlook_item(outlook, "Planning", "2030-05-06T10:30:00.0000000", {"Robin@Example.com"});
    auto r = record();
    // The same new address is listed twice on purpose; it may reach Outlook only once.
    r.attenders.push_back({"new@example.net", "needsAction", std::nullopt});
    r.attenders.push_back({"new@example.net", "needsAction", std::nullopt});
    r.microsoft_id = {{"Calendar", copy}};
    r.mc = {"Calendar"};
    store({r});
    dalvo::update_event(r, 0, "attenders");

    for (const auto& request : microsoft.requests_to("GET", "/v1.0/me/calendars/" + outlook + "/events"))
        EXPECT_EQ(request.path, "/v1.0/me/calendars/" + outlook + "/events/" + copy)
            << "the copy by its id, no search through the calendar";
    auto patches = microsoft.requests_to("PATCH", "/v1.0/me/events/" + copy);
    ASSERT_EQ(patches.size(), 1u);
    const nlohmann::json body = patches[0].json();
    std::vector<std::string> addresses;
    for (const auto& attendee : body["attendees"]) {
        addresses.push_back(attendee["emailAddress"]["address"].get<std::string>());
        EXPECT_EQ(attendee["emailAddress"]["name"], "");
    }
    // The record lists four attendees and three addresses are sent: the user stays in the spelling
    // Outlook had, the guest is added, and the doubled new address appears once. Outlook's own
    // entry comes first, followed by the additions in record order.
    EXPECT_EQ(addresses, (std::vector<std::string>{"Robin@Example.com", "guest@example.org", "new@example.net"}));
    EXPECT_EQ(stored(), std::vector{r}) << "no Google link: the attendee words stay local ones";

    // Everyone already there: nothing to save.
    microsoft.clear_requests();
    dalvo::update_event(r, 0, "attenders");
    EXPECT_TRUE(microsoft.requests_to("PATCH", "/v1.0/me/events/").empty());
}

TEST_F(send_back, a_stale_outlook_link_is_found_again_by_title_and_day_and_kept) {
    sign_in_microsoft();
    // Two decoys come before the match: the right day with another title, then the right title a
    // day later. Both must be passed over.
    outlook_item(outlook, "Other", "2030-05-06T10:30:00.0000000");
    outlook_item(outlook, "Planning", "2030-05-07T10:30:00.0000000");
    // Same title and day at another hour: the hour is not compared, the first listed wins.
    auto found = outlook_item(outlook, "Planning", "2030-05-06T15:00:00.0000000");
    outlook_item(outlook, "Planning", "2030-05-06T10:30:00.0000000");
    auto r = record();
    r.microsoft_id = {{"Calendar", "AAMk-gone"}};
    r.mc = {"Calendar"};
    store({r});
    dalvo::update_event(r, 0, "attenders");

    ASSERT_EQ(r.microsoft_id.size(), 1u);
    EXPECT_EQ(r.microsoft_id[0].event_id, found);
    // The link changes in the caller's record and in the stored one alike, so the next update can
    // go straight to the copy by its id.
    EXPECT_EQ(stored(), std::vector{r}) << "the stored link names the copy found";
    EXPECT_EQ(microsoft.requests_to("PATCH", "/v1.0/me/events/" + found).size(), 1u);
    // The copy found had no attendees, so both of the record's were added.
    EXPECT_EQ(microsoft.event(found)["attendees"].size(), 2u);
}

TEST_F(send_back, an_outlook_copy_found_nowhere_ends_the_update_with_a_failure) {
    sign_in_microsoft();
    // This title merely begins with the record's "Planning", on the right day and hour. It must
    // not match: the whole title has to be equal, or attendees would be added to a different
    // event.
    outlook_item(outlook_team, "Planning later", "2030-05-06T10:30:00.0000000");
    auto r = record();
    r.microsoft_id = {{"Calendar", "AAMk-gone"}, {"Team", "AAMk-gone-too"}};
    store({r});
    EXPECT_THROW(dalvo::update_event(r, 0, "attenders"), cloud::cloud_error);
    EXPECT_TRUE(microsoft.requests_to("PATCH", "/v1.0/me/events/").empty());
    // The stale links stay in the store unchanged when the search fails.
    EXPECT_EQ(stored(), std::vector{r});
}

TEST_F(send_back, trackdown_searches_every_linked_calendar_from_the_first_and_is_empty_when_signed_out) {
    auto r = record();
    r.microsoft_id = {{"Calendar", "AAMk-gone"}, {"Team", "AAMk-gone-too"}};
    EXPECT_FALSE(dalvo::trackdown_microsoft(r).has_value()) << "signed out";

    sign_in_microsoft();
    auto found = outlook_item(outlook_team, "Planning", "2030-05-06T23:00:00.0000000");
    auto copy = dalvo::trackdown_microsoft(r);
    ASSERT_TRUE(copy.has_value());
    EXPECT_EQ(copy->object_id, found);
    // Only the link of the calendar where the copy was found is rewritten. The first calendar was
    // searched without success and keeps its old id.
    EXPECT_EQ(r.microsoft_id[0].event_id, "AAMk-gone");
    EXPECT_EQ(r.microsoft_id[1].event_id, found);

    // The second link now names a copy that exists, yet nothing is found under the new title: the
    // search goes by title and day, not by the linked id.
    r.text = "Nothing like it";
    EXPECT_FALSE(dalvo::trackdown_microsoft(r).has_value());
}

TEST_F(send_back, a_refused_request_reaches_the_caller_and_leaves_the_store_as_it_was) {
    sign_in_google();
    auto id = google_item(primary);
    auto r = record();
    r.gc = {{primary, id}};
    store({r});
    // The read and the patch of an event use the same path. The check below is about the patch
    // failing after the copy has been read.
    google.fail_next(fakes::fault::status_500, 1, "/calendar/v3/calendars/" + primary + "/events/" + id, 1);
    const auto before = r;
    EXPECT_THROW(dalvo::update_event(r, 0, "attenders"), cloud::cloud_error);
    // The store is changed only once Google has taken the list; otherwise the user would see an
    // answer that the organizer never received.
    EXPECT_EQ(stored(), std::vector{before}) << "the patch failed: no local change";
    EXPECT_THROW(dalvo::update_event(r, 0, "category"), std::invalid_argument) << "only attendees go back";
}

}  // namespace
