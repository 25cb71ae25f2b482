// A whole sign-in and pull of both services, with refreshes and refusals on the way, leaves no
// token, code, secret or Authorization header in the process-wide log.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <sstream>

#include "dalvo/cloud/cloud_error.hpp"
#include "dalvo/cloud/google_calendar_client.hpp"
#include "dalvo/cloud/google_oauth.hpp"
#include "dalvo/cloud/microsoft_calendar_client.hpp"
#include "fakes/fake_google.hpp"
#include "fakes/fake_microsoft.hpp"
#include "platform/log.hpp"
#include "support/collected_log.hpp"

namespace cloud = dalvo::cloud;
using namespace std::chrono_literals;

namespace {

using test_support::collected_log;

// A failure the way the sign-in handlers log it: at error level, with its message.
template <typename Call>
void logged_failure(Call call) {
    try {
        call();
        // Records the failure without throwing, so a call that wrongly succeeds marks the test and
        // the rest of the run still goes on. An exception other than cloud_error is not caught
        // here and ends the test.
        ADD_FAILURE() << "the call was meant to fail";
    } catch (const cloud::cloud_error& failure) {
        platform::log::get("program")->error("Error: {}", failure.what());
    }
}

// Collects the values the client really sent, read back from the requests the fake recorded.
// Tokens later replaced by a refresh are found this way too, and the set drops repeats of a token
// sent with several requests.
void add_secrets_of(const fakes::fake_server& server, std::set<std::string>& secrets) {
    for (const auto& request : server.requests()) {
        auto header = request.header("authorization");
        // rfind from position 0 matches only at the start of the header; 7 is the length of
        // "Bearer ", so the bare token is kept.
        if (header.rfind("Bearer ", 0) == 0) secrets.insert(header.substr(7));
        for (const char* name : {"code", "refresh_token", "client_secret"})
            if (!request.param(name).empty()) secrets.insert(request.param(name));
    }
}

TEST(cloud_log, a_whole_sign_in_and_pull_logs_no_secret) {
    fakes::fake_google google;
    fakes::fake_microsoft microsoft;
    // Five events in pages of two make three pages (2, 2, 1), so requests for the following pages
    // are part of the run as well.
    google.set_page_size(2);
    microsoft.set_page_size(2);
    google.add_calendar("me@example.com", "Mine");
    for (int i = 0; i < 5; ++i)
        google.add_event("me@example.com", {{"summary", "G" + std::to_string(i)}, {"start", {{"dateTime", "2024-03-05T10:00:00Z"}}}});
    auto outlook = microsoft.add_calendar("Calendar", microsoft.user_name, microsoft.user_address);
    for (int i = 0; i < 5; ++i)
        microsoft.add_event(outlook, {{"subject", "M" + std::to_string(i)},
                                      {"start", {{"dateTime", "2024-03-05T10:00:00"}, {"timeZone", "UTC"}}},
                                      {"organizer", {{"emailAddress", {{"address", "sam@example.com"}}}}}});
    std::set<std::string> secrets = {google.client_secret, microsoft.secret};
    collected_log log;

    // Google: a wrong code, the sign-in, the pull, a token refused before its time, a write.
    const std::string google_redirect = "https://maker.example/google_auth.php";
    cloud::google_client_config config;
    config.client_id = google.client_id;
    config.client_secret = google.client_secret;
    config.auth_uri = google.auth_uri();
    config.token_uri = google.token_uri();
    cloud::google_oauth_flow flow(config, {"https://www.googleapis.com/auth/calendar"});
    flow.set_redirect_uri(google_redirect);
    auto [google_address, google_state] = flow.authorization_url({{"access_type", "offline"}});
    secrets.insert(google_state);
    // This code is not added to the set by hand; add_secrets_of picks it up from the recorded
    // token request.
    logged_failure([&] { flow.fetch_token("4/wrong-code-typed-by-hand"); });
    // The blanks imitate a code pasted with stray spaces. The exchange has to succeed all the
    // same, since an exception here would end the test.
    flow.fetch_token(" " + google.issue_code(google_redirect) + " ");
    cloud::google_calendar_client gao(flow.credentials(), google.api_base());
    auto calendars = gao.calendar_list();
    for (const auto& calendar : calendars["items"]) gao.events_list(calendar["id"]);
    google.expire_access_tokens();
    auto items = gao.events_list("me@example.com", "2024-01-01T00:00:00Z")["items"];
    gao.events_patch("me@example.com", items[0]["id"], {{"attendees", {{{"email", "kim@example.com"}}}}});
    // Both steps are needed: with only the access token expired, the client would refresh and
    // succeed, as it did for the listing above.
    google.revoke_refresh_tokens();
    google.expire_access_tokens();
    logged_failure([&] { gao.calendar_list(); });
    secrets.insert(flow.credentials()->access_token());

    // Microsoft: a forged answer, the sign-in, the pull, a refresh, a refused accept.
    const std::string microsoft_redirect = "https://maker.example/microsoft_calendar.php";
    auto store = std::make_shared<cloud::textbackend>();
    cloud::microsoft_calendar_client mao({microsoft.app_id, microsoft.secret}, store,
                                         {microsoft.login_base(), microsoft.graph_base(), "Europe/Berlin", 2s});
    auto [microsoft_address, microsoft_state] =
        mao.connection().authorization_url({"Calendars.ReadWrite", "offline_access"}, microsoft_redirect);
    secrets.insert(microsoft_state);
    auto code = microsoft.issue_code(microsoft_redirect);
    // The same code is used again right after, so the forged answer has to be turned down before
    // the code is spent.
    EXPECT_FALSE(mao.connection().request_token(microsoft_redirect + "?code=" + code + "&state=forged", microsoft_state,
                                                microsoft_redirect));
    EXPECT_TRUE(mao.connection().request_token(microsoft_redirect + "?code=" + code + "&state=" + microsoft_state,
                                               microsoft_state, microsoft_redirect));
    auto calendar = mao.calendar("Calendar");
    auto events = mao.events(calendar);
    microsoft.expire_access_tokens();
    mao.accept(events.at(0));
    // An event that was never saved has no id to answer to, so accept fails.
    logged_failure([&] { mao.accept(mao.new_event(calendar)); });
    for (const char* key : {"access_token", "refresh_token"}) secrets.insert(store->token()[key].get<std::string>());

    add_secrets_of(google, secrets);
    add_secrets_of(microsoft, secrets);
    auto text = log.text();

    // The searches further down would all pass on an empty log, so these two checks first prove
    // that requests and failures were written to it.
    ASSERT_NE(text.find("/users/me/calendarList"), std::string::npos) << "the log was collected:\n" << text;
    ASSERT_NE(text.find("error program Error"), std::string::npos) << "the failures were logged:\n" << text;
    // At most seven values are inserted directly: two client secrets, two states, Google's last
    // access token and Microsoft's two stored tokens. Twelve is reached only if the recorded
    // requests add at least five more.
    EXPECT_GE(secrets.size(), 12u);
    for (const auto& secret : secrets) {
        ASSERT_FALSE(secret.empty());
        EXPECT_EQ(text.find(secret), std::string::npos) << "the log holds " << secret << ":\n" << text;
    }
    // These words would show that a header or a sign-in address was logged, even where its value
    // was cut short or masked.
    for (const char* word : {"Authorization", "authorization", "Bearer", "code=", "state="})
        EXPECT_EQ(text.find(word), std::string::npos) << "the log holds " << word << ":\n" << text;
}

}  // namespace
