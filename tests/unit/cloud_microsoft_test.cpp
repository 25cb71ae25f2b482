// The Microsoft sign-in, token store and Graph calendar client against the fake Microsoft.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <set>

#include <httplib.h>

#include "dalvo/cloud/cloud_error.hpp"
#include "dalvo/cloud/json_api.hpp"
#include "dalvo/cloud/microsoft_calendar_client.hpp"
#include "dalvo/cloud/textbackend.hpp"
#include "fakes/fake_microsoft.hpp"

namespace cloud = dalvo::cloud;
using namespace std::chrono_literals;

namespace {

const std::string redirect = "https://maker.example/microsoft_calendar.php";
const std::vector<std::string> scopes = {"Calendars.ReadWrite", "offline_access", "User.Read"};

// Gives the first value under that name in the address's query. The marker keeps a missing
// parameter apart from one that is present but empty.
std::string param(const std::string& address, const std::string& name) {
    for (const auto& [key, value] : cloud::query_of(address))
        if (key == name) return value;
    return "<absent>";
}

// Appends the seven decimals to a time given to the second: "2024-03-05T07:00:00" becomes
// "2024-03-05T07:00:00.0000000" in UTC.
nlohmann::json utc_start(const std::string& at) { return {{"dateTime", at + ".0000000"}, {"timeZone", "UTC"}}; }

// Gives each test its own fake server with two calendars, one owned by the signed-in user and one
// by somebody else. Tests put events straight into the fake, act through a client made by
// account(), then check both the client's results and the requests the fake recorded.
class microsoft_cloud : public ::testing::Test {
protected:
    void SetUp() override {
        // The order counts: a calendar added later by a test is expected at index 2 of the list.
        work = microsoft.add_calendar("Calendar", microsoft.user_name, microsoft.user_address);
        shared = microsoft.add_calendar("Team", "Sam Example", "sam@example.com");
    }

    cloud::microsoft_calendar_client::options settings(std::chrono::milliseconds timeout = 2s) const {
        // The zone is fixed to Berlin so that the expected hours don't depend on the machine
        // running the tests.
        return {microsoft.login_base(), microsoft.graph_base(), "Europe/Berlin", timeout};
    }

    // A token store as a past sign-in left it.
    std::shared_ptr<cloud::textbackend> signed_in_store(long long expires_at = cloud::now_seconds() + 3600) {
        auto store = std::make_shared<cloud::textbackend>();
        // The tokens are issued by the fake, so it accepts them. expires_at is only what the
        // client believes: now + 3600 leaves an hour, now - 5 has run out. To have a token refused
        // that the store still thinks valid, a test calls expire_access_tokens on the fake
        // instead.
        store->store({{"access_token", microsoft.issue_access_token()},
                      {"refresh_token", microsoft.issue_refresh_token()},
                      {"expires_at", expires_at},
                      {"scope", "Calendars.ReadWrite offline_access User.Read"}});
        return store;
    }

    // Without a store the account is already signed in; an empty textbackend gives one that never
    // was. A test that passes its own store shares it with the client and can look at the token
    // afterwards.
    std::unique_ptr<cloud::microsoft_calendar_client> account(std::shared_ptr<cloud::textbackend> store = nullptr,
                                                              std::chrono::milliseconds timeout = 2s) {
        return std::make_unique<cloud::microsoft_calendar_client>(
            std::pair{microsoft.app_id, microsoft.secret}, store ? store : signed_in_store(), settings(timeout));
    }

    fakes::fake_microsoft microsoft;
    std::string work, shared;
};

TEST_F(microsoft_cloud, authorization_address_carries_the_sign_in_parameters) {
    // An empty store is enough, since building the address needs no token yet.
    auto client = account(std::make_shared<cloud::textbackend>());
    auto [address, state] = client->connection().authorization_url(scopes, redirect);

    EXPECT_EQ(address.rfind(microsoft.login_base() + "/oauth2/v2.0/authorize?", 0), 0u);
    EXPECT_EQ(param(address, "response_type"), "code");
    EXPECT_EQ(param(address, "client_id"), microsoft.app_id);
    EXPECT_EQ(param(address, "redirect_uri"), redirect);
    EXPECT_EQ(param(address, "scope"), "Calendars.ReadWrite offline_access User.Read");
    EXPECT_FALSE(state.empty());
    // The caller gets the state separately because it must hand it back to request_token, which
    // compares it with the one in the pasted address.
    EXPECT_EQ(param(address, "state"), state);
    EXPECT_EQ(address.find(microsoft.secret), std::string::npos) << "the secret stays out of the browser";
}

TEST_F(microsoft_cloud, the_token_request_takes_the_code_from_the_pasted_address_and_stores_the_token) {
    auto store = std::make_shared<cloud::textbackend>();
    auto client = account(store);
    auto [address, state] = client->connection().authorization_url(scopes, redirect);
    // Stands in for the user's consent in the browser: the fake hands out a code for this redirect
    // address without a request being made.
    auto code = microsoft.issue_code(redirect);

    EXPECT_TRUE(client->connection().request_token(redirect + "?code=" + code + "&state=" + state, state, redirect));

    // at(0) throws when no such request was recorded, so a missing token call fails the test here.
    auto request = microsoft.requests_to("POST", "/common/oauth2/v2.0/token").at(0);
    EXPECT_EQ(request.param("grant_type"), "authorization_code");
    EXPECT_EQ(request.param("code"), code);
    EXPECT_EQ(request.param("redirect_uri"), redirect);
    EXPECT_EQ(request.param("client_id"), microsoft.app_id);
    EXPECT_EQ(request.param("client_secret"), microsoft.secret);
    // request_token is given no scopes, so the connection has to supply the same ones that went
    // into the address, joined by spaces.
    EXPECT_EQ(request.param("scope"), "Calendars.ReadWrite offline_access User.Read");
    EXPECT_TRUE(store->has_token());
    EXPECT_EQ(client->calendars().size(), 2u) << "the stored token serves the account";
}

TEST_F(microsoft_cloud, a_pasted_address_that_is_not_this_sign_in_is_refused) {
    // Each case builds its pasted address from the real code and state of its own sign-in, leaving
    // out or replacing one part or giving other text altogether.
    struct pasted {
        const char* why;
        std::function<std::string(const std::string& code, const std::string& state)> address;
    };
    const std::vector<pasted> cases = {
        {"another state", [](auto& code, auto&) { return redirect + "?code=" + code + "&state=forged"; }},
        {"no state", [](auto& code, auto&) { return redirect + "?code=" + code; }},
        {"no code", [](auto&, auto& state) { return redirect + "?state=" + state; }},
        {"an error", [](auto&, auto& state) { return redirect + "?error=access_denied&state=" + state; }},
        {"empty text", [](auto&, auto&) { return std::string(); }},
        {"not an address", [](auto&, auto&) { return std::string("hello there"); }},
        {"a used code", [](auto&, auto& state) { return redirect + "?code=M.code-never-issued&state=" + state; }},
    };
    // A new store and client for each case, so that a token stored by one case could not pass for
    // another's.
    for (const auto& one : cases) {
        auto store = std::make_shared<cloud::textbackend>();
        auto client = account(store);
        auto [address, state] = client->connection().authorization_url(scopes, redirect);
        auto code = microsoft.issue_code(redirect);
        // All of these are answered with false, not with an exception. Only the last case has both
        // a code and the right state, so it alone gets as far as the token endpoint, which refuses
        // the code.
        EXPECT_FALSE(client->connection().request_token(one.address(code, state), state, redirect)) << one.why;
        EXPECT_FALSE(store->has_token()) << one.why;
    }
    // A mismatched state never reaches Microsoft with the code.
    for (const auto& request : microsoft.requests_to("POST", "/common/oauth2/v2.0/token"))
        EXPECT_EQ(request.param("code"), "M.code-never-issued");
}

TEST_F(microsoft_cloud, the_token_store_survives_its_bytes_and_serves_a_new_account) {
    auto store = signed_in_store();
    auto restored = cloud::textbackend::from_bytes(store->to_bytes());
    EXPECT_EQ(restored->token(), store->token());
    // The restored store is used by a new client for a real call, which shows that the tokens
    // themselves came through and not just the shape of the JSON.
    EXPECT_EQ(account(restored)->calendar("Team").owner_address, "sam@example.com");

    EXPECT_FALSE(cloud::textbackend().has_token());
    // Three kinds of damage: text that is no JSON, a token that is no object, and an access token
    // that is no string. EXPECT_THROW accepts only the named type, so an exception of the JSON
    // library getting out would fail the test.
    EXPECT_THROW(cloud::textbackend::from_bytes("garbage"), cloud::cloud_error);
    EXPECT_THROW(cloud::textbackend::from_bytes(R"({"token": 5})"), cloud::cloud_error);
    EXPECT_THROW(cloud::textbackend::from_bytes(R"({"token": {"access_token": 5}})"), cloud::cloud_error);
}

TEST_F(microsoft_cloud, an_expired_token_is_refreshed_and_the_call_repeated) {
    // Known to have run out: refreshed before the call.
    auto store = signed_in_store(cloud::now_seconds() - 5);
    // Copied out as a string now, because the client replaces the token in this same store.
    auto old_token = store->token()["access_token"].get<std::string>();
    auto client = account(store);
    client->calendars();
    auto seen = microsoft.requests();
    // Exactly two requests: the refresh, then the calendars. A call tried first with the old token
    // would make a third.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].param("grant_type"), "refresh_token");
    EXPECT_EQ(seen[1].path, "/v1.0/me/calendars");
    EXPECT_NE(store->token()["access_token"], old_token) << "the store keeps the new token for auth.dat";

    // Refused before its time: one refresh, the call repeated.
    microsoft.expire_access_tokens();
    // Forgets the two requests of the first part, so the indexes below start from this call.
    microsoft.clear_requests();
    EXPECT_EQ(client->calendars().size(), 2u);
    seen = microsoft.requests();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].path, "/v1.0/me/calendars");
    EXPECT_EQ(seen[1].path, "/common/oauth2/v2.0/token");
    EXPECT_EQ(seen[2].path, "/v1.0/me/calendars");
}

TEST_F(microsoft_cloud, a_refused_refresh_is_a_catchable_failure) {
    auto client = account(signed_in_store(cloud::now_seconds() - 5));
    // The refresh token is issued inside account(), so revoking has to come after it to hit that
    // token. The store's expiry time has passed, which makes the client try the refresh first.
    microsoft.revoke_refresh_tokens();
    EXPECT_THROW(client->calendars(), cloud::grant_refused);
    EXPECT_THROW(account(std::make_shared<cloud::textbackend>())->calendars(), cloud::grant_refused) << "never signed in";
}

TEST_F(microsoft_cloud, calendars_come_from_every_page_and_one_is_found_by_name_with_its_owner) {
    // One calendar to a page makes three pages for the three calendars, so both the list and the
    // search by name have to follow the links to the next page.
    microsoft.set_page_size(1);
    microsoft.add_calendar("Birthdays", microsoft.user_name, microsoft.user_address);
    auto client = account();

    auto all = client->calendars();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[2].name, "Birthdays");

    auto team = client->calendar("Team");
    EXPECT_EQ(team.id, shared);
    EXPECT_EQ(team.owner_name, "Sam Example");
    EXPECT_EQ(team.owner_address, "sam@example.com");
    EXPECT_THROW(client->calendar("No such calendar"), cloud::cloud_error);
    // The list, its pages and both searches by name have to share one connection that is kept
    // open; reconnecting for each request would raise this count.
    EXPECT_EQ(microsoft.connections(), 1u);
}

TEST_F(microsoft_cloud, events_come_from_every_page_with_their_starts_in_the_local_zone) {
    // Six events in pages of two give the three page requests counted at the end.
    microsoft.set_page_size(2);
    struct start_case {
        const char* utc;
        bool all_day;
        int year, month, day, hour, minute;
    };
    // Berlin's clocks jump from 02:00 to 03:00 at 01:00 UTC on 31 March 2024, so two starts one
    // minute apart in UTC land at 01:59 and 03:00. The all-day event must skip the conversion:
    // moved like the others, its midnight would become 02:00.
    const std::vector<start_case> cases = {
        {"2024-01-15T09:30:00", false, 2024, 1, 15, 10, 30},   // winter: UTC+1
        {"2024-07-15T09:30:00", false, 2024, 7, 15, 11, 30},   // summer: UTC+2
        {"2024-12-31T23:30:00", false, 2025, 1, 1, 0, 30},     // the day and year roll over
        {"2024-03-31T00:59:00", false, 2024, 3, 31, 1, 59},    // the minute before the clocks go forward
        {"2024-03-31T01:00:00", false, 2024, 3, 31, 3, 0},     // and the minute after
        {"2024-05-01T00:00:00", true, 2024, 5, 1, 0, 0},       // all day: its date, unmoved
    };
    for (size_t i = 0; i < cases.size(); ++i)
        microsoft.add_event(work, {{"subject", "Event " + std::to_string(i)},
                                   {"start", utc_start(cases[i].utc)},
                                   {"isAllDay", cases[i].all_day}});
    auto client = account();

    auto events = client->events(client->calendar("Calendar"));

    ASSERT_EQ(events.size(), cases.size());
    // Events are matched by index, so the client has to keep the order in which the pages deliver
    // them.
    for (size_t i = 0; i < cases.size(); ++i) {
        const auto& got = events[i];
        const auto& want = cases[i];
        EXPECT_EQ(got.subject, "Event " + std::to_string(i));
        EXPECT_EQ((std::vector{got.year, got.month, got.day, got.hour, got.minute}),
                  (std::vector{want.year, want.month, want.day, want.hour, want.minute}))
            << want.utc;
    }
    auto pages = microsoft.requests_to("GET", "/v1.0/me/calendars/" + work + "/events");
    ASSERT_EQ(pages.size(), 3u);
    // The header asks Graph to give starts in UTC. It has to go with the requests for later pages
    // as well, not just with the first.
    for (const auto& page : pages) EXPECT_EQ(page.header("prefer"), "outlook.timezone=\"UTC\"");
}

TEST_F(microsoft_cloud, an_event_gives_what_the_callers_read) {
    microsoft.add_event(work, {{"subject", "Planning"},
                               {"start", {{"dateTime", "2024-03-05T14:00:00.0000000"}, {"timeZone", "Europe/Berlin"}}},
                               {"categories", {"Work", "Home"}},
                               {"recurrence", {{"pattern", {{"type", "weekly"}, {"interval", 2}}},
                                               {"range", {{"type", "noEnd"}}}}},
                               {"attendees", {{{"type", "required"},
                                               {"status", {{"response", "accepted"}}},
                                               {"emailAddress", {{"name", "Sam"}, {"address", "sam@example.com"}}}},
                                              {{"type", "optional"},
                                               {"status", {{"response", "none"}}},
                                               {"emailAddress", {{"name", ""}, {"address", "kim@example.com"}}}}}},
                               {"location", {{"displayName", "Room 4"}}},
                               {"organizer", {{"emailAddress", {{"name", "Sam"}, {"address", "sam@example.com"}}}}}});
    // Graph's name for the pattern is "absoluteMonthly", while callers are given plain "monthly".
    // The pattern comes without a range, which must not stop it from being read.
    microsoft.add_event(work, {{"subject", "Rent"},
                               {"start", utc_start("2024-03-01T08:00:00")},
                               {"recurrence", {{"pattern", {{"type", "absoluteMonthly"}, {"interval", 1}}}}}});
    microsoft.add_event(work, {{"subject", "Once"}, {"start", utc_start("2024-03-02T08:00:00")}});
    auto client = account();

    auto events = client->events(client->calendar("Calendar"));
    ASSERT_EQ(events.size(), 3u);

    const auto& planning = events[0];
    EXPECT_EQ(planning.hour, 14) << "already in the local zone";
    EXPECT_EQ(planning.categories, (std::vector<std::string>{"Work", "Home"}));
    ASSERT_TRUE(planning.recurrence);
    EXPECT_EQ(planning.recurrence->frequency, "weekly");
    EXPECT_EQ(planning.recurrence->interval, 2);
    ASSERT_EQ(planning.attendees.size(), 2u);
    EXPECT_EQ(planning.attendees[0].address, "sam@example.com");
    EXPECT_EQ(planning.attendees[0].response, "accepted");
    EXPECT_EQ(planning.attendees[1].address, "kim@example.com");
    EXPECT_FALSE(planning.attendees[1].response) << "no answer yet is no status";
    EXPECT_EQ(planning.location, "Room 4");
    EXPECT_EQ(planning.organizer_name, "Sam");
    EXPECT_EQ(planning.organizer_address, "sam@example.com");
    EXPECT_FALSE(planning.object_id.empty());
    EXPECT_FALSE(planning.ical_uid.empty());
    // The calendar id is not among the fields given to the event above; it has to match the
    // calendar the listing was asked for.
    EXPECT_EQ(planning.calendar_id, work);

    ASSERT_TRUE(events[1].recurrence);
    EXPECT_EQ(events[1].recurrence->frequency, "monthly");
    EXPECT_FALSE(events[2].recurrence) << "a single event is no series";
    EXPECT_TRUE(events[2].attendees.empty());
    // This event was added without an organizer, and the fake fills in the user's address.
    EXPECT_EQ(events[2].organizer_address, microsoft.user_address);
}

TEST_F(microsoft_cloud, an_event_that_cannot_be_read_is_left_out_and_its_id_still_listed) {
    const std::string good = microsoft.add_event(work, {{"subject", "Readable"}, {"start", utc_start("2024-01-15T09:30:00")}});
    // Two ways to be unreadable: this start has no dateTime at all, while the next one is well
    // formed but names a month that does not exist.
    const std::string bad = microsoft.add_event(work, {{"subject", "No start"}, {"start", {{"timeZone", "UTC"}}}});
    const std::string impossible =
        microsoft.add_event(work, {{"subject", "Month 13"}, {"start", utc_start("2024-13-01T09:30:00")}});
    auto client = account();
    const cloud::outlook_listing listing = client->list_events(client->calendar("Calendar"));
    ASSERT_EQ(listing.events.size(), 1u);
    EXPECT_EQ(listing.events[0].subject, "Readable");
    // The ids include the two events that were left out, so a caller comparing lists can tell an
    // unreadable event from one that is gone.
    EXPECT_EQ(listing.ids, (std::set<std::string>{good, bad, impossible}));
}

TEST_F(microsoft_cloud, one_event_by_id_or_none) {
    auto id = microsoft.add_event(work, {{"subject", "Dentist"}, {"start", utc_start("2024-03-05T07:00:00")}});
    auto client = account();
    auto calendar = client->calendar("Calendar");

    auto found = client->event(calendar, id);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->subject, "Dentist");
    // 07:00 UTC in early March is 08:00 in Berlin, at UTC+1.
    EXPECT_EQ(found->hour, 8);
    // An unknown id gives an empty result, not an exception.
    EXPECT_FALSE(client->event(calendar, "AAMkNoSuchEvent"));
    EXPECT_FALSE(client->event(client->calendar("Team"), id)) << "it is not in that calendar";
}

TEST_F(microsoft_cloud, the_account_is_known_by_its_id_and_an_event_read_directly_in_any_of_its_calendars) {
    const std::string kept = microsoft.add_event(shared, {{"subject", "Team day"}, {"start", utc_start("2024-03-05T07:00:00")}});
    const std::string cancelled = microsoft.add_event(
        work, {{"subject", "Called off"}, {"start", utc_start("2024-03-06T07:00:00")}, {"isCancelled", true}});
    const std::string deleted = microsoft.add_event(work, {{"subject", "Gone"}, {"start", utc_start("2024-03-07T07:00:00")}});
    microsoft.delete_event(deleted);
    auto client = account();

    // The second fake has a different user id, so the first check could not pass on a value that
    // all accounts share.
    EXPECT_EQ(client->account_id(), microsoft.user_id);
    fakes::fake_microsoft other;
    EXPECT_NE(other.user_id, microsoft.user_id);

    // No calendar is passed, and this event lies in the shared one, so the lookup must not depend
    // on knowing where the event is.
    EXPECT_TRUE(client->event_exists(kept));
    // A cancelled event is still held by the server but counts as not existing, the same as a
    // deleted one.
    EXPECT_FALSE(client->event_exists(cancelled));
    EXPECT_FALSE(client->event_exists(deleted));
    // A server error has to throw, because returning false would make an event that is still there
    // look deleted.
    microsoft.fail_next(fakes::fault::status_500, 1, "/v1.0/me/events/");
    EXPECT_THROW(client->event_exists(kept), cloud::cloud_error) << "a failure tells nothing";
}

TEST_F(microsoft_cloud, a_new_event_is_created_with_its_subject_local_start_reminder_and_attendees) {
    auto client = account();
    auto calendar = client->calendar("Team");
    auto event = client->new_event(calendar);
    event.subject = "Lunch";
    // These fields are local time in the client's zone, and save sends them as they are: 23:30
    // stays 23:30, with the zone named beside it. Converting to UTC would give 22:30.
    event.year = 2024, event.month = 12, event.day = 31, event.hour = 23, event.minute = 30;
    event.reminder_minutes = 15;
    // The first value is the name, left empty; the address alone is enough for an attendee.
    event.attendees.push_back({"", "kim@example.com"});

    client->save(event);

    auto create = microsoft.requests_to("POST", "/v1.0/me/calendars/" + shared + "/events").at(0);
    auto body = create.json();
    EXPECT_EQ(body["subject"], "Lunch");
    // The client was set up with "Europe/Berlin" but must send the Windows name for that zone.
    EXPECT_EQ(body["start"],
              (nlohmann::json{{"dateTime", "2024-12-31T23:30:00"}, {"timeZone", "W. Europe Standard Time"}}));
    EXPECT_TRUE(body.contains("end"));
    EXPECT_EQ(body["isReminderOn"], true);
    EXPECT_EQ(body["reminderMinutesBeforeStart"], 15);
    EXPECT_EQ(body["attendees"][0]["emailAddress"]["address"], "kim@example.com");
    // save fills the ids into the event it was given, so the same object can be used for later
    // calls without being read again.
    EXPECT_FALSE(event.object_id.empty()) << "the saved event knows its id";
    EXPECT_FALSE(event.ical_uid.empty());
    EXPECT_EQ(microsoft.events(shared).size(), 1u);
    EXPECT_EQ(microsoft.event(event.object_id)["subject"], "Lunch");
}

// The fake holds a client to what Graph documents: a start or end sent for create or update names
// a Windows zone or "UTC"; the machine's IANA names are refused.
TEST_F(microsoft_cloud, the_fake_graph_takes_only_documented_zone_names_for_new_and_changed_starts) {
    // Speaks plain HTTP to the fake, past the calendar client, because the rule tested here is the
    // fake's own.
    httplib::Client http(microsoft.address());
    const httplib::Headers bearer = {{"Authorization", "Bearer " + microsoft.issue_access_token()}};
    auto event_in = [](const std::string& zone) {
        const nlohmann::json at = {{"dateTime", "2030-05-06T19:30:00"}, {"timeZone", zone}};
        return nlohmann::json{{"subject", "Dinner"}, {"start", at}, {"end", at}}.dump();
    };
    const std::string events = "/v1.0/me/calendars/" + work + "/events";
    // "Etc/UTC" is refused although it means the same time as the accepted "UTC": the name is what
    // counts.
    for (const std::string zone : {"Europe/Madrid", "Asia/Kolkata", "Europe/Kyiv", "America/Toronto", "Etc/UTC"}) {
        const auto answer = http.Post(events, bearer, event_in(zone), "application/json");
        // httplib's result is empty when no answer came, so it has to be tested before the status
        // is read through it.
        ASSERT_TRUE(answer) << zone;
        EXPECT_EQ(answer->status, 400) << zone;
    }
    EXPECT_TRUE(microsoft.events(work).empty());
    for (const std::string zone : {"Romance Standard Time", "UTC"}) {
        const auto answer = http.Post(events, bearer, event_in(zone), "application/json");
        ASSERT_TRUE(answer) << zone;
        EXPECT_EQ(answer->status, 201) << zone;
    }
    // The first stored event is the one created with "Romance Standard Time", since the refused
    // attempts left nothing behind.
    const std::string id = microsoft.events(work).at(0)["id"].get<std::string>();
    // A change of the start alone, without an end, so the zone rule is tested on a partial update
    // too.
    const auto moved_to = [](const std::string& zone) {
        return nlohmann::json{{"start", {{"dateTime", "2030-05-07T10:00:00"}, {"timeZone", zone}}}}.dump();
    };
    auto refused = http.Patch("/v1.0/me/events/" + id, bearer, moved_to("Asia/Kolkata"), "application/json");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 400);
    EXPECT_EQ(microsoft.event(id)["start"]["timeZone"], "Romance Standard Time") << "unchanged";
    auto taken = http.Patch("/v1.0/me/events/" + id, bearer, moved_to("India Standard Time"), "application/json");
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->status, 200);
    EXPECT_EQ(microsoft.event(id)["start"]["timeZone"], "India Standard Time");
}

TEST_F(microsoft_cloud, saving_a_read_event_sends_only_what_changed) {
    auto id = microsoft.add_event(
        work, {{"subject", "Review"},
               {"start", utc_start("2024-03-05T09:00:00")},
               {"attendees", {{{"type", "required"}, {"emailAddress", {{"name", "Sam"}, {"address", "sam@example.com"}}}}}}});
    auto client = account();
    auto event = *client->event(client->calendar("Calendar"), id);
    event.attendees.push_back({"", "kim@example.com"});

    client->save(event);

    auto update = microsoft.requests_to("PATCH", "/v1.0/me/events/").at(0);
    EXPECT_EQ(update.path, "/v1.0/me/events/" + id);
    auto body = update.json();
    // One key in the body means that only the attendees were sent. The list itself has to be
    // complete, with the attendee already there, because an update replaces the whole list and
    // would otherwise drop Sam.
    ASSERT_EQ(body.size(), 1u) << body.dump();
    ASSERT_EQ(body["attendees"].size(), 2u);
    EXPECT_EQ(body["attendees"][0]["emailAddress"]["address"], "sam@example.com");
    EXPECT_EQ(body["attendees"][1]["emailAddress"]["address"], "kim@example.com");
    // Still in UTC with its decimals, just as added. A save that sent the start again would have
    // rewritten it in the local zone.
    EXPECT_EQ(microsoft.event(id)["start"], utc_start("2024-03-05T09:00:00")) << "the start is left alone";
    EXPECT_EQ(event.attendees.size(), 2u);
}

TEST_F(microsoft_cloud, events_are_deleted_accepted_and_declined) {
    // The invitation lies in Sam's calendar and lists the user as an attendee who has not answered
    // yet, so it can be accepted or declined. The event added after it is the user's own and
    // cannot.
    auto invitation = microsoft.add_event(
        shared, {{"subject", "Offsite"},
                 {"start", utc_start("2024-04-01T07:00:00")},
                 {"attendees", {{{"type", "required"},
                                 {"status", {{"response", "none"}}},
                                 {"emailAddress", {{"name", microsoft.user_name}, {"address", microsoft.user_address}}}}}}});
    auto own = microsoft.add_event(work, {{"subject", "Mine"}, {"start", utc_start("2024-04-02T07:00:00")}});
    auto client = account();
    auto team = client->calendar("Team");
    auto offsite = *client->event(team, invitation);

    client->accept(offsite);
    // Taken before the next read, while the accept is still the last request recorded.
    auto accept = microsoft.requests().back();
    EXPECT_EQ(accept.path, "/v1.0/me/events/" + invitation + "/accept");
    EXPECT_EQ(accept.json()["sendResponse"], true);
    // Read again from the server, because the answer has to have arrived there and not just in the
    // local object.
    EXPECT_EQ(client->event(team, invitation)->attendees.at(0).response, "accepted");

    client->decline(offsite);
    EXPECT_EQ(microsoft.requests_to("POST", "/v1.0/me/events/" + invitation + "/decline").size(), 1u);
    EXPECT_EQ(client->event(team, invitation)->attendees.at(0).response, "declined");

    auto mine = *client->event(client->calendar("Calendar"), own);
    EXPECT_THROW(client->accept(mine), cloud::cloud_error) << "the organiser cannot answer";

    client->delete_event(offsite);
    EXPECT_TRUE(microsoft.event(invitation).is_null());
    EXPECT_THROW(client->delete_event(offsite), cloud::cloud_error) << "already gone";
    // new_event gives an event without an id, so there is nothing on the server to answer.
    EXPECT_THROW(client->accept(client->new_event(team)), cloud::cloud_error) << "never saved";
}

TEST_F(microsoft_cloud, every_failure_ends_the_call_with_a_catchable_error) {
    struct failing_call {
        const char* name;
        std::function<void(cloud::microsoft_calendar_client&, const cloud::outlook_event&)> call;
    };
    // The calls that need a calendar build it from the event's calendar id rather than looking it
    // up. The planned fault therefore strikes the call itself and not a lookup before it.
    const std::vector<failing_call> calls = {
        {"calendars", [](auto& c, auto&) { c.calendars(); }},
        {"calendar by name", [](auto& c, auto&) { c.calendar("Calendar"); }},
        {"events", [](auto& c, auto& e) { c.events({e.calendar_id, "Team", "", ""}); }},
        {"event by id", [](auto& c, auto& e) { c.event({e.calendar_id, "Team", "", ""}, e.object_id); }},
        {"save", [](auto& c, auto& e) {
             // The event arrives as const, and save writes into what it is given, so a copy is
             // changed. The new subject also matters: save sends only changes, and there must be
             // one to send.
             auto changed = e;
             changed.subject = "Changed";
             c.save(changed);
         }},
        {"accept", [](auto& c, auto& e) { c.accept(e); }},
        {"decline", [](auto& c, auto& e) { c.decline(e); }},
        {"delete", [](auto& c, auto& e) { c.delete_event(e); }},
    };
    const std::vector<std::pair<const char*, fakes::fault>> faults = {
        {"status 500", fakes::fault::status_500},
        {"hang", fakes::fault::hang},
        {"malformed JSON", fakes::fault::malformed_json},
    };
    // The fake hangs for 1 s while the client gives up after 300 ms, so a hang shows up as a
    // timeout.
    microsoft.set_hang_time(1s);
    auto client = account(nullptr, 300ms);
    auto team = client->calendar("Team");
    // A new event for each try, since delete removes it and an answer changes it. Sam is the
    // organizer, so that the user may accept or decline.
    auto fresh_event = [&] {
        auto id = microsoft.add_event(shared, {{"subject", "Offsite"},
                                               {"start", utc_start("2024-04-01T07:00:00")},
                                               {"organizer", {{"emailAddress", {{"address", "sam@example.com"}}}}}});
        return *client->event(team, id);
    };
    for (const auto& call : calls) {
        for (const auto& [fault_name, fault] : faults) {
            // These three calls don't read the answer's body, so malformed JSON in it is no
            // failure for them and that pair is skipped.
            bool reads_no_body = std::string(call.name) == "delete" || std::string(call.name) == "accept" ||
                                 std::string(call.name) == "decline";
            if (fault == fakes::fault::malformed_json && reads_no_body) continue;
            auto event = fresh_event();
            // Set after fresh_event, whose own read would otherwise use up the single fault.
            microsoft.fail_next(fault, 1, "/v1.0");
            EXPECT_THROW(call.call(*client, event), cloud::cloud_error) << call.name << " with " << fault_name;
        }
        // The same call without a fault has to succeed. This shows that the exceptions came from
        // the faults and that the client is still usable after them.
        EXPECT_NO_THROW(call.call(*client, fresh_event())) << call.name;
    }

    // A later page failing fails the whole list.
    microsoft.set_page_size(1);
    // The last argument lets the first page through and fails the second. Events left over from
    // the loop above make sure there is a second page.
    microsoft.fail_next(fakes::fault::status_500, 1, "/v1.0/me/calendars/" + shared + "/events", 1);
    EXPECT_THROW(client->events(team), cloud::cloud_error);

    // The token endpoint failing outright is a failure too, not a refusal.
    auto signing_in = account(std::make_shared<cloud::textbackend>(), 300ms);
    auto [address, state] = signing_in->connection().authorization_url(scopes, redirect);
    microsoft.fail_next(fakes::fault::status_500, 1, "/common");
    // Code and state are both right here, so the request does reach the token endpoint. A refused
    // code returns false, but a server error has to throw.
    EXPECT_THROW(signing_in->connection().request_token(redirect + "?code=" + microsoft.issue_code(redirect) +
                                                            "&state=" + state,
                                                        state, redirect),
                 cloud::cloud_error);
}

TEST_F(microsoft_cloud, no_server_is_a_catchable_failure) {
    std::string gone;
    {
        // The fake is destroyed at the end of this block, so the address kept from it no longer
        // has a server behind it.
        fakes::fake_microsoft short_lived;
        gone = short_lived.address();
    }
    // The stored token has an hour left, so the calendars request itself is what fails first, not
    // a refresh before it.
    cloud::microsoft_calendar_client client({"id", "secret"}, signed_in_store(cloud::now_seconds() + 3600),
                                            {gone + "/common", gone + "/v1.0", "Europe/Berlin", 1s});
    EXPECT_THROW(client.calendars(), cloud::cloud_error);

    auto [address, state] = client.connection().authorization_url(scopes, redirect);
    // The state matches, so this gets past the check of the pasted address and fails on the
    // connection: an exception, not false.
    EXPECT_THROW(client.connection().request_token(redirect + "?code=c&state=" + state, state, redirect),
                 cloud::cloud_error);
    EXPECT_THROW(client.connection().refresh(), cloud::cloud_error);
}

TEST_F(microsoft_cloud, addresses_and_zone_come_from_the_settings_and_the_machine) {
    // No options are passed to this client, so the addresses and the zone come from the
    // environment. They are set before it is built and removed right after, which means they have
    // to be read during construction, and later tests in the same process don't see them.
    setenv("MERIVANE_GRAPH_API", microsoft.graph_base().c_str(), 1);
    setenv("MERIVANE_MICROSOFT_LOGIN", microsoft.login_base().c_str(), 1);
    setenv("TZ", "Asia/Tokyo", 1);
    auto store = signed_in_store(cloud::now_seconds() - 5);  // the first call refreshes through the login address
    cloud::microsoft_calendar_client client({microsoft.app_id, microsoft.secret}, store);
    unsetenv("MERIVANE_GRAPH_API");
    unsetenv("MERIVANE_MICROSOFT_LOGIN");
    unsetenv("TZ");
    microsoft.add_event(work, {{"subject", "Call"}, {"start", utc_start("2024-03-05T20:00:00")}});

    auto events = client.events(client.calendar("Calendar"));

    EXPECT_EQ(client.local_zone(), "Asia/Tokyo");
    ASSERT_EQ(events.size(), 1u);
    // Tokyo is nine hours ahead of UTC: 20:00 on the 5th becomes 05:00 on the 6th.
    EXPECT_EQ(events[0].day, 6);
    EXPECT_EQ(events[0].hour, 5);
    // The one refresh arrived at this fake, which shows that the login address was taken from the
    // environment; the events read above show the same for the Graph address.
    EXPECT_EQ(microsoft.requests_to("POST", "/common/oauth2/v2.0/token").size(), 1u);
}

}  // namespace
