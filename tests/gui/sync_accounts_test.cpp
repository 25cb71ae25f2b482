// The start-up restore relabels the Settings screen's account buttons of the real window, on the
// toolkit thread, while the loader thread waits.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "dalvo/data_files.hpp"
#include "dalvo/sync/load.hpp"
#include "dalvo/sync/sync.hpp"
#include "gui/support/pump.hpp"
#include "program/mywin.hpp"
#include "unit/sync_support.hpp"

// Each test publishes a real window in persk::cl, then runs the load or the sync on a second
// thread while the test thread pumps toolkit events until an atomic flag is set. The worker's
// label change needs the toolkit thread, so the pumping has to come before the join; joining first
// would leave both threads waiting on each other. Both tests share the persk globals, so each ends
// by signing out, clearing persk::cl and destroying its window.
TEST(sync_accounts, the_restore_relabels_both_account_buttons) {
    sync_test::shared_state state;
    fakes::fake_google google;
    fakes::fake_microsoft microsoft;
    sync_test::use_fake_services(google, microsoft);
    // The expiry lies 3600 seconds back, so the stale token is already out of date and the restore
    // has to go through the refresh token.
    persk::google_code = std::make_shared<dalvo::cloud::google_credentials>(
        "stale-token", google.issue_refresh_token(), google.token_uri(), google.client_id, google.client_secret,
        std::vector<std::string>{}, dalvo::cloud::now_seconds() - 3600);
    persk::microsoft_code = sync_test::microsoft_store(microsoft);

    auto* window = new Mywin(nullptr, "Merivane");
    persk::cl = window;
    const wxString google_before = window->googlebutton->GetLabel();
    std::atomic<bool> done{false};
    std::thread loader([&] {
        dalvo::load();
        done = true;
    });
    ASSERT_TRUE(gui_test::pump_until([&] { return done.load(); }));
    loader.join();

    EXPECT_NE(google_before, window->googlebutton->GetLabel());
    EXPECT_EQ(window->googlebutton->GetLabel(), "Edit which calendars are synced for Google Calendar.");
    EXPECT_EQ(window->microsoftbutton->GetLabel(), "Edit which calendars are synced for Microsoft Calendar.");

    state.sign_out();
    persk::cl = nullptr;
    // A top-level window is deleted later, from the event loop, so the pump after this lets the
    // deletion happen before the test ends.
    window->Destroy();
    gui_test::pump();
}

// A pull whose refresh Google refuses for good signs the account out; the button of the real
// window offers the sign-in again, changed on the toolkit thread while the sync thread waits.
TEST(sync_accounts, a_refused_refresh_during_a_pull_relabels_the_button) {
    sync_test::shared_state state;
    fakes::fake_google google;
    fakes::fake_microsoft microsoft;
    sync_test::use_fake_services(google, microsoft);
    google.add_calendar("me@example.com", "Mine");
    dalvo::load_settings(state.folder().string());

    auto* window = new Mywin(nullptr, "Merivane");
    persk::cl = window;
    {
        std::lock_guard lock(persk::state_mutex);
        persk::google_code = sync_test::google_credentials(google);
        persk::gao = std::make_shared<dalvo::cloud::google_calendar_client>(persk::google_code, google.api_base());
        persk::calendars.google.second = {"me@example.com"};
    }
    // Starts from the signed-in text, so the sign-in text expected below can come only from the
    // pull.
    window->set_account_label("google", "Edit which calendars are synced for Google Calendar.");
    // Both calls are needed: a valid access token would make a refresh unnecessary, and a valid
    // refresh token would let it succeed.
    google.revoke_refresh_tokens();
    google.expire_access_tokens();

    std::atomic<bool> done{false};
    std::thread pull([&] {
        dalvo::sync();
        done = true;
    });
    ASSERT_TRUE(gui_test::pump_until([&] { return done.load(); }));
    pull.join();

    EXPECT_EQ(window->googlebutton->GetLabel(), "Authorise with Google Calendar.");
    {
        std::lock_guard lock(persk::state_mutex);
        EXPECT_EQ(persk::gao, nullptr);
        EXPECT_EQ(persk::google_code, nullptr);
    }

    state.sign_out();
    persk::cl = nullptr;
    window->Destroy();
    gui_test::pump();
}
