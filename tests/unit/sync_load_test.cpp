// The last step of the loader: the machine's zone, the country names, and the restore of the
// saved sign-ins against the fake servers, each on its own.
#include <gtest/gtest.h>

#include <algorithm>

#include "dalvo/sync/gates.hpp"
#include "dalvo/sync/load.hpp"
#include "dalvo/sync/sync.hpp"
#include "platform/timezones.hpp"
#include "unit/sync_support.hpp"

namespace {

// Runs dalvo::load and dalvo::load_settings against fake Google and Microsoft servers, then checks
// the globals of persk and what the window recorded. A test first puts saved credentials into
// persk::google_code or persk::microsoft_code, then starts the loader, then looks at the accounts
// gao and mao, the guard token and the requests the fakes received. Those globals outlive a test,
// so the fixture clears them before the body and signs out after it. The labels are compared word
// for word with the recording, in order.
const std::string google_label = "google: Edit which calendars are synced for Google Calendar.";
const std::string microsoft_label = "microsoft: Edit which calendars are synced for Microsoft Calendar.";

// GoogleTest builds a new fixture object for each test, so the fakes start with no requests and
// the window with an empty recording.
class restore : public ::testing::Test, public sync_test::shared_state {
protected:
    void SetUp() override {
        persk::initialise();
        sync_test::use_fake_services(google, microsoft);
        persk::cl = &window;
        {
            // The loader is expected to fill these or leave them unset, so a value from an earlier
            // test in the same process could make a check pass or fail wrongly.
            std::lock_guard lock(persk::state_mutex);
            persk::token.reset();
            persk::MC.reset();
            persk::gcc.reset();
            persk::cnames.clear();
        }
    }
    // persk::cl points at a member of this fixture and would dangle once the object is destroyed,
    // so it is cleared first.
    void TearDown() override {
        persk::cl = nullptr;
        sign_out();
    }

    // Saved credentials whose access token has run out, as a start a day later finds them.
    void save_google() {
        // The expiry lies 3600 seconds back, which forces a refresh before the access token can be
        // used. The refresh token comes from the fake, so the fake accepts it until a test revokes
        // it.
        persk::google_code = std::make_shared<dalvo::cloud::google_credentials>(
            "stale-token", google.issue_refresh_token(), google.token_uri(), google.client_id, google.client_secret,
            std::vector<std::string>{}, dalvo::cloud::now_seconds() - 3600);
    }
    void save_microsoft() { persk::microsoft_code = sync_test::microsoft_store(microsoft); }

    fakes::fake_google google;
    fakes::fake_microsoft microsoft;
    sync_test::recording_window window;
};

}  // namespace

TEST_F(restore, with_nothing_saved_it_records_the_zone_and_the_country_names_only) {
    dalvo::load();

    EXPECT_EQ(persk::localtz, platform::tz::machine_zone());
    EXPECT_EQ(persk::cnames.size(), persk::countries.size());
    EXPECT_TRUE(std::is_sorted(persk::cnames.begin(), persk::cnames.end()));
    EXPECT_NE(std::find(persk::cnames.begin(), persk::cnames.end(), "Germany"), persk::cnames.end());
    EXPECT_EQ(persk::gao, nullptr);
    EXPECT_EQ(persk::mao, nullptr);
    EXPECT_FALSE(persk::token);
    EXPECT_FALSE(persk::MC);
    EXPECT_FALSE(persk::gcc);
    EXPECT_TRUE(window.recorded().empty());
    EXPECT_TRUE(google.requests().empty());
}

TEST_F(restore, a_country_code_without_a_name_costs_only_that_name) {
    persk::countries.push_back("QQ");  // user-assigned: no country table names it
    save_google();
    dalvo::load();

    // The added code counts among the countries, so n codes must give n - 1 names: the unknown one
    // is left out, not stored as an empty name.
    EXPECT_EQ(persk::cnames.size(), persk::countries.size() - 1);
    EXPECT_TRUE(std::is_sorted(persk::cnames.begin(), persk::cnames.end()));
    EXPECT_NE(persk::gao, nullptr) << "the sign-in is restored all the same";
    EXPECT_EQ(window.recorded(), (std::vector<std::string>{google_label, "repaint"}));
}

TEST_F(restore, a_saved_google_sign_in_is_refreshed_and_serves_the_calendar) {
    save_google();
    dalvo::load();

    EXPECT_EQ(google.requests_to("POST", "/token").size(), 1u);
    ASSERT_NE(persk::gao, nullptr);
    // Both sides are the same shared object, so the refreshed token is also in the credentials
    // that get saved.
    EXPECT_EQ(persk::gao->credentials(), persk::google_code);
    EXPECT_FALSE(persk::google_code->expired());
    EXPECT_EQ(window.recorded(), (std::vector<std::string>{google_label, "repaint"}));
    EXPECT_EQ(persk::mao, nullptr);
    EXPECT_FALSE(persk::token) << "only the Microsoft restore sets the guard";

    google.add_calendar("me@example.com", "Mine");
    EXPECT_NO_THROW(persk::gao->events_list("me@example.com"));
}

TEST_F(restore, a_saved_microsoft_sign_in_makes_the_account_without_a_request) {
    save_microsoft();
    dalvo::load();

    EXPECT_EQ(persk::gao, nullptr);
    EXPECT_EQ(persk::token, dalvo::guard_number());
    ASSERT_TRUE(persk::MC);
    ASSERT_TRUE(persk::gcc);
    EXPECT_EQ(*persk::MC, (std::pair<std::string, std::string>{microsoft.app_id, microsoft.secret}));
    EXPECT_EQ(persk::gcc->first, microsoft.app_id);
    ASSERT_NE(persk::mao, nullptr);
    EXPECT_EQ(persk::mao->store(), persk::microsoft_code);
    EXPECT_TRUE(microsoft.requests().empty());
    EXPECT_EQ(window.recorded(), (std::vector<std::string>{microsoft_label, "repaint"}));

    // Added after the check for no requests, because this lookup is the first thing that needs the
    // server.
    microsoft.add_calendar("Calendar", microsoft.user_name, microsoft.user_address);
    EXPECT_EQ(persk::mao->calendar("Calendar").name, "Calendar");
}

TEST_F(restore, both_saved_sign_ins_are_restored_in_order) {
    save_google();
    save_microsoft();
    dalvo::load();
    EXPECT_NE(persk::gao, nullptr);
    EXPECT_NE(persk::mao, nullptr);
    EXPECT_EQ(window.recorded(), (std::vector<std::string>{google_label, "repaint", microsoft_label, "repaint"}));
}

TEST_F(restore, a_refused_google_refresh_forgets_the_saved_sign_in_and_still_restores_microsoft) {
    save_google();
    save_microsoft();
    google.revoke_refresh_tokens();
    dalvo::load();

    EXPECT_EQ(persk::gao, nullptr);
    EXPECT_EQ(persk::google_code, nullptr) << "the save at exit stores no Google sign-in: it will never work again";
    EXPECT_NE(persk::mao, nullptr);
    EXPECT_FALSE(persk::cnames.empty());
    EXPECT_EQ(window.recorded(), (std::vector<std::string>{microsoft_label, "repaint"}));
}

TEST_F(restore, a_refresh_that_fails_for_now_keeps_the_saved_sign_in_for_the_next_start) {
    save_google();
    // Keeps the pointer, so the later comparison shows that the same object survived, not a
    // replacement.
    const auto saved = persk::google_code;
    google.fail_next(fakes::fault::status_500, 1, "/token");
    dalvo::load();
    EXPECT_EQ(persk::gao, nullptr);
    EXPECT_EQ(persk::google_code, saved);
    EXPECT_TRUE(window.recorded().empty());
}

TEST_F(restore, the_loader_ends_with_no_status_even_when_the_restore_fails) {
    save_google();
    google.revoke_refresh_tokens();
    dalvo::load_settings(folder().string());
    EXPECT_FALSE(persk::status);
    EXPECT_FALSE(persk::cnames.empty());
}

TEST_F(restore, the_first_pull_of_the_run_waits_for_the_restored_accounts) {
    save_google();
    google.add_calendar("me@example.com", "Mine");
    // A start in 2099 keeps the event ahead of the real clock the sync runs by.
    google.add_event("me@example.com", {{"summary", "Planning"},
                                        {"start", {{"dateTime", "2099-03-05T10:30:00Z"}}},
                                        {"organizer", {{"email", "boss@example.com"}}}});
    persk::calendars.google.second = {"me@example.com"};

    // The sync starts before the loader and must wait for it. If it ran ahead it would find no
    // Google account and pull nothing, leaving the store empty. The join comes before the events
    // are read, so the pull has ended by then.
    std::thread first_tick(dalvo::sync);
    dalvo::load_settings(folder().string());
    first_tick.join();

    ASSERT_EQ(events().size(), 1u);
    EXPECT_EQ(events()[0].text, "Planning");
}
