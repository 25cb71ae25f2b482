// The Google sign-in and Calendar client against the fake Google.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <thread>

#include "dalvo/cloud/cloud_error.hpp"
#include "dalvo/cloud/google_calendar_client.hpp"
#include "dalvo/cloud/google_oauth.hpp"
#include "dalvo/cloud/json_api.hpp"
#include "fakes/fake_google.hpp"
#include "platform/http.hpp"

namespace cloud = dalvo::cloud;
using namespace std::chrono_literals;

namespace {

const std::string redirect = "https://maker.example/google_auth.php";
const std::vector<std::string> scopes = {"https://www.googleapis.com/auth/calendar",
                                         "https://www.googleapis.com/auth/calendar.events"};

// Gives the first value under the name. A missing parameter gives "<absent>", so it cannot be
// mistaken for one that was sent empty.
std::string param(const std::string& address, const std::string& name) {
    for (const auto& [key, value] : cloud::query_of(address))
        if (key == name) return value;
    return "<absent>";
}

// Each test gets its own fixture and so its own fake Google, with an empty request log and two
// calendars. The helpers build configuration, credentials and client that all point at that fake.
class google_cloud : public ::testing::Test {
protected:
    void SetUp() override {
        google.add_calendar("primary@example.com", "Mine");
        // The # in this id would start a fragment if it went into an address unencoded, so calls
        // on this calendar also test the encoding.
        google.add_calendar("team#holidays@group.calendar.google.com", "Holidays");
    }

    cloud::google_client_config config() const {
        cloud::google_client_config out;
        out.client_id = google.client_id;
        out.client_secret = google.client_secret;
        out.auth_uri = google.auth_uri();
        out.token_uri = google.token_uri();
        out.redirect_uris = {redirect};
        return out;
    }

    // Credentials as a past sign-in left them.
    std::shared_ptr<cloud::google_credentials> credentials(std::optional<long long> expiry = cloud::now_seconds() + 3600) {
        // Both tokens are issued by the fake, so it accepts them whatever expiry says. The expiry
        // is only what the credentials themselves believe, which lets tests set the two sides at
        // odds.
        auto made = std::make_shared<cloud::google_credentials>(google.issue_access_token(), google.issue_refresh_token(),
                                                                google.token_uri(), google.client_id,
                                                                google.client_secret, scopes, expiry);
        made->set_timeout(2s);
        return made;
    }

    std::unique_ptr<cloud::google_calendar_client> client(std::shared_ptr<cloud::google_credentials> made = nullptr,
                                                          std::chrono::milliseconds timeout = 2s) {
        // Without credentials given, fresh ones with an hour left are made, so no refresh comes
        // before the first call.
        return std::make_unique<cloud::google_calendar_client>(made ? made : credentials(), google.api_base(), timeout);
    }

    // Start and end are the same moment; the tests using this care about the summary and the
    // paging, not the length.
    nlohmann::json item(const std::string& summary, const std::string& start) {
        return {{"summary", summary},
                {"start", {{"dateTime", start}}},
                {"end", {{"dateTime", start}}},
                {"organizer", {{"email", "boss@example.com"}, {"displayName", "The Boss"}}}};
    }

    fakes::fake_google google;
};

TEST_F(google_cloud, authorization_address_carries_the_sign_in_parameters) {
    cloud::google_oauth_flow flow(config(), scopes);
    flow.set_redirect_uri(redirect);
    auto [address, state] = flow.authorization_url({{"access_type", "offline"}, {"include_granted_scopes", "true"}});

    // rfind from position 0 matches only at the start, so this is a prefix check. The parameters
    // must follow the sign-in address directly after a question mark.
    EXPECT_EQ(address.rfind(google.auth_uri() + "?", 0), 0u) << "the address already has a query part";
    EXPECT_EQ(param(address, "response_type"), "code");
    EXPECT_EQ(param(address, "client_id"), google.client_id);
    EXPECT_EQ(param(address, "redirect_uri"), redirect);
    EXPECT_EQ(param(address, "scope"), scopes[0] + " " + scopes[1]);
    EXPECT_EQ(param(address, "access_type"), "offline");
    EXPECT_EQ(param(address, "include_granted_scopes"), "true");
    EXPECT_FALSE(state.empty());
    EXPECT_EQ(param(address, "state"), state);
    EXPECT_EQ(flow.state(), state);

    // A repeated state would let an answer to an earlier address pass for an answer to this one.
    auto [again, second_state] = flow.authorization_url();
    EXPECT_NE(second_state, state) << "each address gets a fresh state";
}

TEST_F(google_cloud, code_exchange_sends_the_trimmed_code_and_keeps_credentials_that_serve_the_client) {
    cloud::google_oauth_flow flow(config(), scopes);
    flow.set_redirect_uri(redirect);
    auto code = google.issue_code(redirect);

    // A pasted code often brings blanks or a line end with it. The request checked below must
    // carry the bare code.
    auto answer = flow.fetch_token("  " + code + " \n");

    auto exchange = google.requests_to("POST", "/token").at(0);
    EXPECT_EQ(exchange.param("grant_type"), "authorization_code");
    EXPECT_EQ(exchange.param("code"), code);
    EXPECT_EQ(exchange.param("redirect_uri"), redirect);
    EXPECT_EQ(exchange.param("client_id"), google.client_id);
    EXPECT_TRUE(answer.contains("access_token"));
    ASSERT_TRUE(flow.credentials());
    EXPECT_FALSE(flow.credentials()->expired());

    // The exchange is only proved useful by a call: the fake lists its two calendars to the
    // credentials the flow has kept.
    cloud::google_calendar_client calendar(flow.credentials(), google.api_base());
    EXPECT_EQ(calendar.calendar_list()["items"].size(), 2u);
}

TEST_F(google_cloud, a_refused_code_is_a_catchable_sign_in_failure) {
    cloud::google_oauth_flow flow(config(), scopes);
    flow.set_redirect_uri(redirect);
    auto code = google.issue_code(redirect);
    // This exchange succeeds and uses the code up, so the same code is refused below.
    flow.fetch_token(code);

    EXPECT_THROW(flow.fetch_token(code), cloud::auth_error) << "a code works once";
    EXPECT_THROW(flow.fetch_token("made-up"), cloud::auth_error);

    auto wrong_client = config();
    wrong_client.client_secret = "not the secret";
    cloud::google_oauth_flow other(wrong_client, scopes);
    other.set_redirect_uri(redirect);
    // The code is fresh, so the wrong client secret is the only reason left for the refusal.
    EXPECT_THROW(other.fetch_token(google.issue_code(redirect)), cloud::auth_error);
}

TEST_F(google_cloud, credentials_survive_their_bytes_and_refresh_without_the_configuration) {
    auto original = credentials(cloud::now_seconds() - 10);  // saved, and run out since
    // The saved bytes must hold the token address, client id and secret as well, because the
    // refresh below is given no configuration.
    auto restored = cloud::google_credentials::from_bytes(original->to_bytes());
    EXPECT_EQ(restored->scopes(), scopes);
    EXPECT_EQ(restored->expiry(), original->expiry());
    EXPECT_TRUE(restored->expired());

    restored->refresh();

    auto refresh = google.requests_to("POST", "/token").at(0);
    EXPECT_EQ(refresh.param("grant_type"), "refresh_token");
    EXPECT_EQ(refresh.param("client_id"), google.client_id);
    EXPECT_FALSE(restored->expired());
    EXPECT_TRUE(google.access_token_valid(restored->access_token()));

    EXPECT_THROW(cloud::google_credentials::from_bytes("not saved credentials"), cloud::cloud_error);
    // Valid JSON that lacks the other fields is refused just like text that is no JSON at all.
    EXPECT_THROW(cloud::google_credentials::from_bytes(R"({"token": "x"})"), cloud::cloud_error);
}

TEST_F(google_cloud, a_refused_refresh_is_a_catchable_failure) {
    auto made = credentials();
    google.revoke_refresh_tokens();
    EXPECT_THROW(made->refresh(), cloud::grant_refused);

    // With no refresh token there is nothing to send, and the caller gets the same error type as
    // for a revoked one: in both cases a new sign-in is needed.
    auto no_refresh_token = std::make_shared<cloud::google_credentials>("", "", google.token_uri(), google.client_id,
                                                                        google.client_secret, scopes);
    EXPECT_THROW(no_refresh_token->refresh(), cloud::grant_refused);

    // A token endpoint that fails for now refuses nothing for good.
    auto later = credentials();
    google.fail_next(fakes::fault::status_500, 1, "/token");
    // A caller may drop its saved sign-in on grant_refused, so an outage must not raise it. That
    // handler stands before the general one to be tried first; an exception of any other type
    // leaves the test and fails it.
    try {
        later->refresh();
        ADD_FAILURE() << "the refresh went through";
    } catch (const cloud::grant_refused&) {
        ADD_FAILURE() << "an outage is no refused grant";
    } catch (const cloud::cloud_error&) {
    }
}

TEST_F(google_cloud, throttling_and_outages_are_retried_only_when_the_caller_asks) {
    // The 3 is the number of repeats after the first try, so a call makes at most four requests.
    // The waits are milliseconds to keep the test fast.
    const cloud::retry_policy quick{3, 20ms, 5ms};
    const std::string events = "/calendar/v3/calendars/primary@example.com/events";
    auto calendar = client();
    for (const fakes::fault fault : {fakes::fault::throttled, fakes::fault::rate_limit_exceeded,
                                     fakes::fault::user_rate_limit_exceeded, fakes::fault::unavailable,
                                     fakes::fault::status_500}) {
        google.clear_requests();
        // Three faults use up the first try and two repeats; the third repeat is answered, which
        // makes four requests.
        google.fail_next(fault, 3, events);
        EXPECT_NO_THROW(calendar->events_list("primary@example.com", std::nullopt, {quick}));
        EXPECT_EQ(google.requests_to("GET", events).size(), 4u) << "three failures, then the answer";

        google.clear_requests();
        // Four faults meet all four tries, so the call fails. They are also used up exactly,
        // leaving none for the next part.
        google.fail_next(fault, 4, events);
        EXPECT_THROW(calendar->events_list("primary@example.com", std::nullopt, {quick}), cloud::cloud_error);
        EXPECT_EQ(google.requests_to("GET", events).size(), 4u) << "one try and three more, no fifth";

        google.clear_requests();
        google.fail_next(fault, 1, events);
        // Without a policy the default is a single try, so one fault is enough to fail the call.
        EXPECT_THROW(calendar->events_list("primary@example.com"), cloud::cloud_error) << "a window's call waits for none";
        EXPECT_EQ(google.requests_to("GET", events).size(), 1u);
    }
}

TEST_F(google_cloud, a_403_that_is_no_rate_limit_is_a_refusal_asked_once) {
    const cloud::retry_policy quick{3, 20ms, 5ms};
    const std::string events = "/calendar/v3/calendars/primary@example.com/events";
    auto calendar = client();
    for (const fakes::fault fault : {fakes::fault::forbidden, fakes::fault::quota_exceeded}) {
        google.clear_requests();
        google.fail_next(fault, 1, events);
        try {
            // The call may repeat three times, as in the test above, so the single request counted
            // below comes from the kind of refusal and not from a missing policy.
            calendar->events_list("primary@example.com", std::nullopt, {quick});
            ADD_FAILURE() << "the refusal went through";
        } catch (const cloud::cloud_error& failure) {
            EXPECT_EQ(failure.status, 403);
        }
        EXPECT_EQ(google.requests_to("GET", events).size(), 1u);
    }
}

TEST_F(google_cloud, the_first_answer_of_a_list_tells_the_service_s_clock) {
    auto calendar = client();
    // With one calendar a page, the two calendars take more than one request, while the time is to
    // come from the first answer.
    google.set_page_size(1);
    std::optional<cloud::time_point> answered;
    google.set_date("Thu, 05 Mar 2020 09:15:02 GMT");
    calendar->calendar_list({{}, &answered});
    ASSERT_TRUE(answered);
    EXPECT_EQ(*answered, std::chrono::sys_days{std::chrono::year{2020} / 3 / 5} + 9h + 15min + 2s);

    google.set_date("");
    // The optional still holds the time of the call before. An answer without a date must empty
    // it, or the caller would take an old time for a new one.
    calendar->calendar_list({{}, &answered});
    EXPECT_FALSE(answered);
}


TEST_F(google_cloud, an_expired_token_is_refreshed_once_and_the_call_repeated) {
    auto made = credentials();
    auto calendar = client(made);
    // Only the fake's side changes: the credentials still believe in an hour left. So the client
    // learns of it from a refused request, not from its own clock.
    google.expire_access_tokens();  // Google stopped taking it before its time was up

    EXPECT_EQ(calendar->calendar_list()["items"].size(), 2u);

    auto seen = google.requests();
    // The refused call, the refresh and the repeated call, in that order; the repeat must carry
    // the new token.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].path, "/calendar/v3/users/me/calendarList");
    EXPECT_EQ(seen[1].path, "/token");
    EXPECT_EQ(seen[2].path, "/calendar/v3/users/me/calendarList");
    EXPECT_NE(seen[0].header("authorization"), seen[2].header("authorization"));

    // Refused again and no refresh possible: the call fails, after one refresh only.
    google.expire_access_tokens();
    google.revoke_refresh_tokens();
    google.clear_requests();
    EXPECT_THROW(calendar->calendar_list(), cloud::auth_error);
    // One refresh attempt and no more: without this limit a token that is refused again and again
    // could keep the call going round.
    EXPECT_EQ(google.requests_to("POST", "/token").size(), 1u);
}

TEST_F(google_cloud, a_token_known_to_have_run_out_is_refreshed_before_the_call) {
    // Here the credentials know that their time is up, so the refresh comes first and no request
    // is wasted on the old token: two requests instead of three.
    auto calendar = client(credentials(cloud::now_seconds() - 1));
    calendar->calendar_list();
    auto seen = google.requests();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].path, "/token");
    EXPECT_EQ(seen[1].path, "/calendar/v3/users/me/calendarList");
}

TEST_F(google_cloud, lists_follow_every_page) {
    // Two a page makes four pages of each list: the two calendars of the fixture and five more are
    // seven, and so are the events. Seven splits into 2, 2, 2 and 1.
    google.set_page_size(2);
    for (int i = 0; i < 5; ++i) google.add_calendar("extra" + std::to_string(i), "Extra");
    for (int i = 0; i < 7; ++i) google.add_event("primary@example.com", item("Event " + std::to_string(i), "2024-03-05T10:00:00Z"));
    auto calendar = client();

    auto calendars = calendar->calendar_list();
    ASSERT_EQ(calendars["items"].size(), 7u);
    // Index 6 is the last calendar added, after the fixture's two, so the pages were joined in
    // order.
    EXPECT_EQ(calendars["items"][6]["id"], "extra4");
    // The joined list is complete, so no token for a further page may be left in it.
    EXPECT_FALSE(calendars.contains("nextPageToken"));

    auto events = calendar->events_list("primary@example.com");
    ASSERT_EQ(events["items"].size(), 7u);
    for (int i = 0; i < 7; ++i) EXPECT_EQ(events["items"][i]["summary"], "Event " + std::to_string(i));
    // The calendar list has another path, so only the four event pages are counted here. The
    // connection count below covers both lists.
    EXPECT_EQ(google.requests_to("GET", "/calendar/v3/calendars/").size(), 4u);
    EXPECT_EQ(google.connections(), 1u) << "one connection for every page";
}

TEST_F(google_cloud, a_list_tells_whether_every_page_came_with_its_items_and_keeps_the_last_page_s_sync_token) {
    google.set_page_size(2);
    for (int i = 0; i < 5; ++i) google.add_event("primary@example.com", item("Event " + std::to_string(i), "2024-03-05T10:00:00Z"));
    auto calendar = client();
    struct read {
        std::string what;
        std::function<void()> cause;
        std::size_t items;
        bool listed, sync_token;
    };
    // Five events at two a page take three pages. A page without items ends the list as not
    // listed, with the two events read so far. A list cut after its first page still counts as
    // listed, and only the missing sync token shows that its end was not reached. So a caller
    // needs both signs.
    const std::vector<read> reads = {
        {"every page", [] {}, 5, true, true},
        {"a second page of {}",
         [&] {
             google.set_raw_answer("{}");
             // The last argument lets one matching request through first, so the fault meets the
             // second page and not the first.
             google.fail_next(fakes::fault::raw_answer, 1, "/calendar/v3/calendars/", 1);
         },
         2, false, false},
        {"a first page that ends the list early", [&] { google.cut_pages("primary@example.com"); }, 2, true, false},
    };
    for (const read& r : reads) {
        SCOPED_TRACE(r.what);
        r.cause();
        // Starts as the opposite of what is expected, so a call that never writes it fails the
        // check.
        bool listed = !r.listed;
        const nlohmann::json events = calendar->events_list("primary@example.com", std::nullopt, {{}, nullptr, &listed});
        EXPECT_EQ(events["items"].size(), r.items);
        EXPECT_EQ(listed, r.listed);
        EXPECT_EQ(events.contains("nextSyncToken"), r.sync_token);
        EXPECT_FALSE(events.contains("nextPageToken"));
    }
}

TEST_F(google_cloud, a_call_does_not_wait_for_a_silent_request_of_another_thread_and_the_end_cuts_that_off) {
    // The end of requests holds for the whole process, so it must be lifted however this test
    // ends, also when an ASSERT returns early. Otherwise the tests that follow could send nothing.
    struct allow_again {
        ~allow_again() { platform::http::allow_requests(); }
    } again;
    google.go_silent("/calendar/v3/calendars/primary@example.com/");
    // The timeout is far longer than the waits below, so the silent request cannot end by itself
    // and be taken for one that was cut off.
    auto calendar = client(nullptr, 30s);
    // Declared after the calendar on purpose: the destructor of a future from std::async waits for
    // its task, so the task has ended before the client it uses is destroyed.
    auto pull = std::async(std::launch::async, [&] { return calendar->events_list("primary@example.com"); });
    while (google.requests_to("GET", "/calendar/v3/calendars/").empty()) std::this_thread::sleep_for(10ms);

    const auto asked = std::chrono::steady_clock::now();
    // The same client is used on both threads. A lock or a single connection held for the whole of
    // a request would make this call wait for the silent one.
    EXPECT_EQ(calendar->calendar_list()["items"].size(), 2u);
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 1s) << "the list did not wait for the silent request";
    EXPECT_EQ(pull.wait_for(0s), std::future_status::timeout) << "the silent request still waits";

    // Cuts off the waiting request, which then fails on its own thread; the exception arrives here
    // through get().
    platform::http::end_requests();
    ASSERT_EQ(pull.wait_for(5s), std::future_status::ready);
    EXPECT_THROW(pull.get(), cloud::cloud_error);
    // The end lasts: it also stops requests that begin later, until allow_requests is called.
    EXPECT_THROW(calendar->calendar_list(), cloud::cloud_error) << "and no new request starts";
}

TEST_F(google_cloud, events_list_asks_only_for_changes_since_updated_min) {
    auto old_one = item("Old", "2024-03-05T10:00:00Z");
    // The two events lie on either side of the bound used below, 4 March 08:00:00: this one days
    // before it, the other half a second after.
    old_one["updated"] = "2024-03-01T08:00:00.000Z";
    auto new_one = item("New", "2024-03-06T10:00:00Z");
    new_one["updated"] = "2024-03-04T08:00:00.500Z";
    google.add_event("primary@example.com", old_one);
    google.add_event("primary@example.com", new_one);
    auto calendar = client();

    EXPECT_EQ(calendar->events_list("primary@example.com")["items"].size(), 2u);
    // Without a bound the parameter is left out altogether, not sent empty.
    EXPECT_FALSE(google.requests().back().has_param("updatedMin"));

    auto changed = calendar->events_list("primary@example.com", "2024-03-04T08:00:00Z");
    EXPECT_EQ(google.requests().back().param("updatedMin"), "2024-03-04T08:00:00Z");
    ASSERT_EQ(changed["items"].size(), 1u);
    EXPECT_EQ(changed["items"][0]["summary"], "New");
}

TEST_F(google_cloud, item_calls_send_their_parameters_and_bodies) {
    const std::string holidays = "team#holidays@group.calendar.google.com";
    auto calendar = client();
    // The times have no offset and name their zone separately, and the event crosses midnight and
    // the year's end. Any conversion on the way would change the text compared below.
    nlohmann::json body = {{"summary", "Lunch"},
                           {"description", "Lunch"},
                           {"start", {{"dateTime", "2024-12-31T23:30:00"}, {"timeZone", "Europe/Berlin"}}},
                           {"end", {{"dateTime", "2025-01-01T00:30:00"}, {"timeZone", "Europe/Berlin"}}},
                           {"attendees", nlohmann::json::array()}};

    auto created = calendar->events_insert(holidays, body, "all");
    auto insert = google.requests().back();
    EXPECT_EQ(insert.path, "/calendar/v3/calendars/" + holidays + "/events") << "the id is encoded, then decoded";
    EXPECT_NE(insert.header("authorization").find("Bearer "), std::string::npos);
    EXPECT_EQ(insert.param("sendUpdates"), "all");
    EXPECT_EQ(insert.json(), body);
    ASSERT_TRUE(created.contains("id"));
    std::string id = created["id"];

    auto fetched = calendar->events_get(holidays, id);
    EXPECT_EQ(fetched["summary"], "Lunch");
    EXPECT_EQ(fetched["start"]["dateTime"], "2024-12-31T23:30:00") << "starts come as Google's own text";

    nlohmann::json attendees = {{"attendees", {{{"email", "a@example.com"}, {"responseStatus", "accepted"}, {"self", true}},
                                               {{"email", "b@example.com"}, {"responseStatus", "needsAction"}}}}};
    calendar->events_patch(holidays, id, attendees);
    auto patch = google.requests().back();
    EXPECT_EQ(patch.method, "PATCH");
    // The patch call takes no such argument, but guests must still be told, so the client adds it
    // itself.
    EXPECT_EQ(patch.param("sendUpdates"), "all");
    EXPECT_EQ(patch.json(), attendees);
    // Read from the fake's own store, so this shows what the service kept and not what the client
    // returned.
    EXPECT_EQ(google.event(holidays, id)["attendees"], attendees["attendees"]);
    EXPECT_EQ(google.event(holidays, id)["summary"], "Lunch") << "a patch leaves the other fields";

    calendar->events_delete(holidays, id);
    EXPECT_EQ(google.requests().back().method, "DELETE");
    // A deleted event stays in the store, marked as cancelled, and a second delete is refused.
    EXPECT_EQ(google.event(holidays, id)["status"], "cancelled");
    EXPECT_THROW(calendar->events_delete(holidays, id), cloud::cloud_error) << "already gone";
    EXPECT_THROW(calendar->events_get(holidays, "no-such-event"), cloud::cloud_error);
    EXPECT_THROW(calendar->events_list("no-such-calendar"), cloud::cloud_error);
}

// One client call under a name for the failure messages. Each is handed the id of a fresh event,
// which the calls on a list or a new event ignore.
struct failing_call {
    const char* name;
    std::function<void(cloud::google_calendar_client&, const std::string& event_id)> call;
};

TEST_F(google_cloud, every_failure_ends_the_call_with_a_catchable_error) {
    const std::string mine = "primary@example.com";
    const std::vector<failing_call> calls = {
        {"calendar list", [](auto& c, auto&) { c.calendar_list(); }},
        {"events list", [&](auto& c, auto&) { c.events_list(mine); }},
        {"events get", [&](auto& c, auto& id) { c.events_get(mine, id); }},
        {"events insert", [&](auto& c, auto&) { c.events_insert(mine, item("New", "2024-03-05T12:00:00Z"), "all"); }},
        {"events patch", [&](auto& c, auto& id) { c.events_patch(mine, id, {{"attendees", nlohmann::json::array()}}); }},
        {"events delete", [&](auto& c, auto& id) { c.events_delete(mine, id); }},
    };
    const std::vector<std::pair<const char*, fakes::fault>> faults = {
        {"status 500", fakes::fault::status_500},
        {"hang", fakes::fault::hang},
        {"malformed JSON", fakes::fault::malformed_json},
    };
    // The fake hangs for longer than the client's 300 ms, so the client's own timeout has to end
    // the call.
    google.set_hang_time(1s);
    auto calendar = client(nullptr, 300ms);
    for (const auto& call : calls) {
        for (const auto& [fault_name, fault] : faults) {
            if (fault == fakes::fault::malformed_json && std::string(call.name) == "events delete") continue;  // no body read
            // Every round gets an event of its own, since the delete calls would otherwise take it
            // away from the rounds after them.
            auto id = google.add_event(mine, item("Lunch", "2024-03-05T12:00:00Z"));
            google.fail_next(fault, 1, "/calendar/v3");
            EXPECT_THROW(call.call(*calendar, id), cloud::cloud_error) << call.name << " with " << fault_name;
        }
        // The same call goes through once the service is well again.
        auto id = google.add_event(mine, item("Lunch", "2024-03-05T12:00:00Z"));
        EXPECT_NO_THROW(call.call(*calendar, id)) << call.name;
    }

    // A later page failing fails the whole list: no half list reaches the caller.
    google.set_page_size(1);
    google.add_event("primary@example.com", item("Dinner", "2024-03-05T19:00:00Z"));
    google.clear_requests();
    // One request passes and the second fails: the first page arrives, the next does not. Two
    // requests in all show that the client stopped there.
    google.fail_next(fakes::fault::status_500, 1, "/calendar/v3/calendars/primary@example.com/events", 1);
    EXPECT_THROW(calendar->events_list("primary@example.com"), cloud::cloud_error);
    EXPECT_EQ(google.requests().size(), 2u);
}

TEST_F(google_cloud, no_server_is_a_catchable_failure) {
    std::string gone;
    {
        fakes::fake_google short_lived;
        // The address is kept while its server goes away at the end of the block, so nothing
        // answers there any more.
        gone = short_lived.address();
    }
    auto made = credentials();
    // The credentials come from the fake that still runs and have not expired, so the failure can
    // only come from the calendar address.
    cloud::google_calendar_client calendar(made, gone + "/calendar/v3", 1s);
    EXPECT_THROW(calendar.calendar_list(), cloud::cloud_error);

    // The tokens are made up, which does not matter here: no server is reached that could judge
    // them.
    auto stranded = std::make_shared<cloud::google_credentials>("t", "r", gone + "/token", "id", "secret", scopes);
    EXPECT_THROW(stranded->refresh(), cloud::cloud_error);

    auto setup = config();
    setup.token_uri = gone + "/token";
    cloud::google_oauth_flow flow(setup, scopes);
    EXPECT_THROW(flow.fetch_token("code"), cloud::cloud_error);
}

TEST_F(google_cloud, the_api_address_comes_from_the_settings) {
    setenv("MERIVANE_GOOGLE_API", google.api_base().c_str(), 1);
    // The variable is gone again before the call below, so the client must take the address when
    // it is made, not at each request.
    cloud::google_calendar_client calendar(credentials());
    unsetenv("MERIVANE_GOOGLE_API");
    EXPECT_EQ(calendar.calendar_list()["items"].size(), 2u);

    setenv("MERIVANE_GOOGLE_TOKEN_URI", google.token_uri().c_str(), 1);
    setenv("MERIVANE_GOOGLE_CLIENT_ID", google.client_id.c_str(), 1);
    auto settings = cloud::google_client_config::from_settings();
    // Unset as soon as they are read, so that later tests in this process do not pick up this
    // fake's address.
    unsetenv("MERIVANE_GOOGLE_TOKEN_URI");
    unsetenv("MERIVANE_GOOGLE_CLIENT_ID");
    EXPECT_EQ(settings.token_uri, google.token_uri());
    EXPECT_EQ(settings.client_id, google.client_id);
}

}  // namespace
