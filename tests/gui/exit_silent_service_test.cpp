// A cloud service that takes requests and never answers, met by the real program: it holds
// neither "Exit!" (during a pull or during the start's restore of the sign-ins) nor a call the
// user makes meanwhile. The client's own limit is 30 s, far beyond the bounds checked here.
#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "dalvo/cloud/google_oauth.hpp"
#include "dalvo/cloud/textbackend.hpp"
#include "dalvo/codec.hpp"
#include "fakes/fake_google.hpp"
#include "fakes/fake_microsoft.hpp"
#include "gui/start_fixture.hpp"
#include "platform/paths.hpp"
#include "platform/protect.hpp"
#include "program/end.hpp"
#include "program/workers.hpp"
#include "unit/store_support.hpp"
#include "unit/sync_support.hpp"

namespace {

namespace fs = std::filesystem;
using clock_type = std::chrono::steady_clock;
using namespace std::chrono_literals;

// A multiset ignores the order of the events but counts duplicates, so an event saved twice fails
// a comparison just as a lost one does.
std::multiset<std::string> titles(const std::vector<persk::event_record>& events) {
    std::multiset<std::string> found;
    for (const auto& r : events) found.insert(r.text);
    return found;
}

// Picks the service that falls silent in the parameterised tests; the other one keeps answering.
enum class service { google, microsoft };

// A user signed in to both services, with three chosen calendars on each; the start is `main`'s.
class silent_service : public gui_test::start_fixture {
protected:
    // Runs before the program starts, so the loader finds the files and the fakes ready. The key
    // store and key file are chosen before auth.dat is sealed, because `protect` below uses them.
    void SetUp() override {
        start_fixture::SetUp();
        fs::create_directories(per_user());
        platform::protect::use_key_store(platform::protect::key_store::key_file);
        platform::protect::set_key_file(root / "key");
        sync_test::use_fake_services(google, microsoft);
        for (const char* id : {"first@example.com", "second@example.com", "third@example.com"}) {
            google.add_calendar(id, id);
            google.add_event(id, {{"summary", std::string("Google ") + id},
                                  {"start", {{"dateTime", "2027-05-03T09:00:00Z"}}},
                                  {"end", {{"dateTime", "2027-05-03T10:00:00Z"}}},
                                  {"organizer", {{"email", id}}}});
        }
        for (const char* name : {"First", "Second", "Third"}) {
            // The fake hands out the id; it is kept in order, so `outlook_ids[1]` belongs to
            // "Second". Request paths need the id, while the user's choice in `begin` is stored by
            // name.
            outlook_ids.push_back(microsoft.add_calendar(name, microsoft.user_name, microsoft.user_address));
            microsoft.add_event(outlook_ids.back(),
                                {{"subject", std::string("Outlook ") + name},
                                 {"start", {{"dateTime", "2027-05-03T09:00:00.0000000"}, {"timeZone", "UTC"}}},
                                 {"end", {{"dateTime", "2027-05-03T10:00:00.0000000"}, {"timeZone", "UTC"}}}});
        }
        stored_events = {store_test::record(2027, 4, 1, 9, 30, "Stored one"),
                         store_test::record(2027, 4, 2, 9, 30, "Stored two")};
        platform::paths::write_file_atomically(per_user() / "events.dat", dalvo::codec::encode_events(stored_events));
        // The access token expired 60 seconds ago, so the restore must ask the token endpoint for
        // a new one. The test that silences "/token" depends on that request.
        const dalvo::cloud::google_credentials saved_google(
            "stale", google.issue_refresh_token(), google.token_uri(), google.client_id, google.client_secret,
            {"https://www.googleapis.com/auth/calendar"}, dalvo::cloud::now_seconds() - 60);
        // The Google sign-in goes first and the Microsoft one second; `expect_both_sign_ins_saved`
        // reads them back by that position.
        platform::paths::write_file_atomically(
            per_user() / "auth.dat",
            platform::protect::protect(dalvo::codec::encode_auth(
                saved_google.to_bytes(), sync_test::microsoft_store(microsoft)->to_bytes())));
    }

    void TearDown() override {
        start_fixture::TearDown();
        // The restored clients hold connections to the fakes, which would wait for them to close.
        sync_test::shared_state::sign_out();
    }

    // The calendars are chosen after the start, under the mutex because the loader may be running
    // by then. Google's are listed by id, Outlook's by name.
    void begin() {
        ASSERT_NE(begin_with({"merivane"}), nullptr);
        std::lock_guard lock(persk::state_mutex);
        persk::calendars.google.second = {"first@example.com", "second@example.com", "third@example.com"};
        persk::calendars.outlook.second = {"First", "Second", "Third"};
    }
    // The services restored by the loader, as any start after a sign-in.
    void wait_for_the_restore() {
        // The lock is taken anew for each check and released in between, so the loader can store
        // the clients while the test waits.
        ASSERT_TRUE(gui_test::pump_until([] {
            std::lock_guard lock(persk::state_mutex);
            return persk::gao && persk::mao;
        }));
    }
    // The tick starts a pull, which reads the first calendar and then waits on the second.
    void pull_until_it_waits_on(service which) {
        if (which == service::google)
            google.go_silent("/calendar/v3/calendars/second@example.com/");
        else
            microsoft.go_silent("/v1.0/me/calendars/" + outlook_ids[1] + "/");
        // Called directly, so the pull begins now and not when a timer fires.
        window->tick_pass();
        // Once the fake has recorded the request for the second calendar, the pull is known to be
        // stuck there, and what the test does next falls in the middle of it.
        ASSERT_TRUE(gui_test::pump_until([&] { return asked_for_calendar(which, 1); }));
    }
    bool asked_for_calendar(service which, int index) const {
        if (which == service::google) {
            const char* ids[] = {"first@example.com", "second@example.com", "third@example.com"};
            return !google.requests_to("GET", std::string("/calendar/v3/calendars/") + ids[index] + "/").empty();
        }
        return !microsoft.requests_to("GET", "/v1.0/me/calendars/" + outlook_ids[index] + "/").empty();
    }

    // "Exit!" of the Main Screen, then the end that `main` makes once the event loop is over.
    clock_type::duration press_exit() {
        wxButton* exit = nullptr;
        for (wxWindow* child : window->mainpanel->GetChildren())
            if (auto* button = dynamic_cast<wxButton*>(child); button && button->GetLabel() == "Exit!") exit = button;
        // EXPECT and not ASSERT: a fatal assertion returns without a value, which this function
        // cannot do. Without the button, `endit` is called below so that the end can still run.
        EXPECT_NE(exit, nullptr);
        // Taken after the search for the button, so the result covers just the click's handler and
        // `finish`. The steady clock is not moved by changes of the system time.
        const auto pressed = clock_type::now();
        if (exit) {
            wxCommandEvent press(wxEVT_BUTTON, exit->GetId());
            press.SetEventObject(exit);
            exit->GetEventHandler()->ProcessEvent(press);
        } else {
            window->endit();
        }
        program::finish(window);
        const auto took = clock_type::now() - pressed;
        window = nullptr;
        return took;
    }

    // A file that does not decode makes `value()` throw, which fails the test instead of passing
    // for an empty store.
    std::vector<persk::event_record> saved_events() const {
        return dalvo::codec::decode_events(platform::paths::read_file(per_user() / "events.dat")).value();
    }
    // Both sign-ins as auth.dat holds them after the exit: present, and the same grants.
    void expect_both_sign_ins_saved() const {
        auto plain = platform::protect::unprotect(platform::paths::read_file(per_user() / "auth.dat"));
        ASSERT_TRUE(plain);
        auto saved = dalvo::codec::decode_auth(*plain);
        ASSERT_EQ(saved.size(), 2u);
        ASSERT_TRUE(saved[0] && saved[1]);
        // The refresh tokens are compared and not the whole bytes, since a restore that succeeds
        // may replace the stale access token.
        EXPECT_EQ(nlohmann::json::parse(*saved[0])["refresh_token"], google_refresh_token());
        EXPECT_TRUE(dalvo::cloud::textbackend::from_bytes(*saved[1])->token().contains("refresh_token"));
    }
    // Needs `auth_before` filled before `begin`, because the exit writes auth.dat again and the
    // comparison would otherwise be with the new file.
    std::string google_refresh_token() const {
        auto plain = platform::protect::unprotect(auth_before);
        return nlohmann::json::parse(*dalvo::codec::decode_auth(*plain)[0])["refresh_token"];
    }

    fakes::fake_google google;
    fakes::fake_microsoft microsoft;
    std::vector<std::string> outlook_ids;
    std::vector<persk::event_record> stored_events;
    // The bytes of auth.dat as `SetUp` left them, read by the tests that check the sign-ins after
    // the exit; the picker tests leave it empty.
    std::string auth_before;
};

// A class apart from `silent_service`, so that its tests run once per service while the plain test
// of that fixture runs once.
class exit_during_a_pull : public silent_service, public ::testing::WithParamInterface<service> {};

TEST_P(exit_during_a_pull, ends_within_two_seconds_starts_no_request_and_loses_nothing) {
    auth_before = platform::paths::read_file(per_user() / "auth.dat");
    begin();
    wait_for_the_restore();
    pull_until_it_waits_on(GetParam());

    const auto took = press_exit();
    EXPECT_LT(took, 2s) << "the end waited "
                        << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
    // The third calendar is the one still to be read when the exit comes: the first was answered
    // and the second hangs. A request for it would mean the pull had gone on.
    EXPECT_FALSE(asked_for_calendar(GetParam(), 2)) << "no request starts after Exit!";
    // The pull was cut short: the first calendar's event is not kept, the stored ones are.
    EXPECT_EQ(titles(saved_events()), titles(stored_events));
    expect_both_sign_ins_saved();
    EXPECT_FALSE(fs::exists(per_user() / "pid.pid"));
    EXPECT_EQ(program::workers::running(), 0);
}

INSTANTIATE_TEST_SUITE_P(services, exit_during_a_pull, ::testing::Values(service::google, service::microsoft),
                         [](const auto& info) { return info.param == service::google ? "google" : "microsoft"; });

TEST_F(silent_service, the_restore_of_the_sign_ins_does_not_hold_the_exit) {
    auth_before = platform::paths::read_file(per_user() / "auth.dat");
    // Set before the start, so that the loader's own token request is the one left hanging.
    google.go_silent("/token");
    begin();
    // The exit is pressed only once the token request has arrived, which puts it inside the
    // restore. `wait_for_the_restore` would not do here, as it needs both clients in place.
    ASSERT_TRUE(gui_test::pump_until([&] { return !google.requests_to("POST", "/token").empty(); }));

    const auto took = press_exit();
    EXPECT_LT(took, 2s) << "the end waited "
                        << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
    EXPECT_EQ(titles(saved_events()), titles(stored_events));
    // Cut off is no refusal: both sign-ins stay for the next start.
    expect_both_sign_ins_saved();
}

class picker_during_a_pull : public silent_service, public ::testing::WithParamInterface<service> {};

TEST_P(picker_during_a_pull, lists_the_calendars_within_a_second) {
    begin();
    wait_for_the_restore();
    pull_until_it_waits_on(GetParam());
    window->changescreen_to("Settings.");
    wxButton* account = GetParam() == service::google ? window->googlebutton : window->microsoftbutton;

    const auto pressed = clock_type::now();
    wxCommandEvent press(wxEVT_BUTTON, account->GetId());
    press.SetEventObject(account);
    // The handler runs within this call, so the time measured includes whatever it waits for
    // before the picker is up.
    account->GetEventHandler()->ProcessEvent(press);
    const auto took = clock_type::now() - pressed;

    EXPECT_LT(took, 1s) << "the picker waited "
                        << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
    ASSERT_NE(window->temp, nullptr) << "the picker opened";
    // Fatal, because the row read next exists only if the list was filled.
    ASSERT_EQ(window->cals->GetItemCount(), 3);
    // Row 1 is the calendar whose events the pull is waiting for, so listing calendars does not
    // depend on that answer. It is marked as selected because `begin` put it among the chosen
    // ones.
    EXPECT_EQ(window->cals->GetItemText(1),
              GetParam() == service::google ? "second@example.com (selected)" : "Second (selected)");
    EXPECT_TRUE(dialogs->of_kind("message").empty());
}

INSTANTIATE_TEST_SUITE_P(services, picker_during_a_pull, ::testing::Values(service::google, service::microsoft),
                         [](const auto& info) { return info.param == service::google ? "google" : "microsoft"; });

}  // namespace
