// Signing in to Google through the Settings screen's button, against the fake Google.
#include "gui/settings_fixture.hpp"

#include <httplib.h>

#include <stdexcept>

#include "dalvo/cloud/json_api.hpp"
#include "fakes/fake_google.hpp"
#include "quennet/tarvin.hpp"
#include "unit/loopback.hpp"

namespace settings_test {
namespace {

// Takes the Google sign-in from the button press to its end: the consent address goes to the
// browser, the prompt takes a code, the code is exchanged at the fake's token address, and the
// account is stored and the picker opened. Failures lead to message boxes, and a failed exchange
// also to a log record and an offer to send a report, which report_page counts. The fake's
// addresses and the app registration reach the program through environment variables, which tests
// change before a press. The scripted dialogs supply the answers and record the order of the
// steps.
const std::string code_prompt = "Please enter the Code of the page you were redirected to after you signed in.";

// Gives the first value under that name. The "<absent>" text lets a failed check tell a parameter
// that is not there from one that is empty.
std::string param(const std::string& address, const std::string& name) {
    for (const auto& [key, value] : dalvo::cloud::query_of(address)) {
        if (key == name) return value;
    }
    return "<absent>";
}

// The maker's error-report page: counts the reports it receives.
struct report_page {
    loopback_server server;
    std::atomic<int> posts{0};
    report_page() {
        // The handler runs on a server thread, so the count is atomic. It holds this, so the
        // object must stay at its address, and it is registered before the server starts.
        server.server.Post("/logerrors.php", [this](const httplib::Request&, httplib::Response& response) {
            ++posts;
            response.set_content("ok", "text/plain");
        });
        server.start();
    }
};

class settings_google : public settings_window {
protected:
    fakes::fake_google google;
    report_page page;
    // Declared after the page, so it is destroyed before the server it reports to.
    std::unique_ptr<quennet::tarvin> keeper;

    void SetUp() override {
        // Comes first because it resets the shared state and sets MERIVANE_SITE; the lines below
        // then add what the Google sign-in needs.
        settings_window::SetUp();
        setenv("MERIVANE_GOOGLE_CLIENT_ID", google.client_id.c_str(), 1);
        setenv("MERIVANE_GOOGLE_CLIENT_SECRET", google.client_secret.c_str(), 1);
        setenv("MERIVANE_GOOGLE_PROJECT_ID", "merivane-1234567890123", 1);
        setenv("MERIVANE_GOOGLE_AUTH_URI", google.auth_uri().c_str(), 1);
        setenv("MERIVANE_GOOGLE_TOKEN_URI", google.token_uri().c_str(), 1);
        setenv("MERIVANE_GOOGLE_API", google.api_base().c_str(), 1);
        keeper = std::make_unique<quennet::tarvin>(page.server.url("/logerrors.php"), "Merivane", persk::version);
        // persk::log does not own the keeper, so TearDown has to clear it before the keeper goes.
        persk::log = keeper.get();
        google.add_calendar("primary@example.com", "Mine");
        google.add_calendar("team#holidays@group.calendar.google.com", "Holidays");
    }
    void TearDown() override {
        // The base destroys the window and joins the workers first, so the log is still there for
        // whatever they write while ending.
        settings_window::TearDown();
        persk::log = nullptr;
    }

    // The user pastes the code the maker's page showed for this sign-in.
    void user_pastes_the_code(const std::string& before = "", const std::string& after = "") {
        dialogs->answer_prompt = [this, before, after](const std::string&) {
            // persk::google_url is read when the prompt is shown, not when this is set up, because
            // the address of this sign-in exists only after the press has begun it.
            return before + google.issue_code(persk::google_url) + after;
        };
    }
    size_t code_exchanges() const {
        size_t count = 0;
        for (const auto& request : google.requests_to("POST", "/token")) {
            // A token refresh posts to the same address with another grant type, so the type is
            // checked to count codes alone.
            if (request.param("grant_type") == "authorization_code") ++count;
        }
        return count;
    }
};

TEST_F(settings_google, a_good_code_signs_in_and_opens_the_picker) {
    build();
    user_pastes_the_code();
    press(win->googlebutton);

    ASSERT_EQ(dialogs->browsed.size(), 1u);
    const std::string& consent = dialogs->browsed[0];
    // rfind with position 0 finds a match only at the start, so this checks the prefix.
    EXPECT_EQ(consent.rfind(google.auth_uri() + "?", 0), 0u) << consent;
    EXPECT_TRUE(consent.ends_with("&approval_prompt=force")) << consent;
    EXPECT_EQ(param(consent, "access_type"), "offline");
    EXPECT_EQ(param(consent, "include_granted_scopes"), "true");
    EXPECT_EQ(param(consent, "redirect_uri"), "https://maker.example/merivane/google_auth.php");
    EXPECT_EQ(param(consent, "client_id"), google.client_id);
    // The parameter can hold several scopes in one value, so the test searches in it instead of
    // comparing the whole.
    EXPECT_NE(param(consent, "scope").find("https://www.googleapis.com/auth/calendar.settings.readonly"),
              std::string::npos);
    EXPECT_EQ(dialogs->prompts, std::vector<std::string>{code_prompt});
    // The code can only come from the opened page, so the browser precedes the prompt; "Great!"
    // follows the exchange.
    EXPECT_EQ(dialogs->order, (std::vector<std::string>{"browser", "prompt", "message:Great!"}));
    EXPECT_EQ(dialogs->messages[0].text,
              "Your google calendar has been authorised! Now choose which calendars you would like synced.");
    EXPECT_EQ(dialogs->messages[0].style, wxOK | wxICON_INFORMATION);

    ASSERT_TRUE(persk::gao);
    ASSERT_TRUE(persk::google_code);
    // Compares pointers: the client and the saved sign-in share one object, so tokens the client
    // refreshes are the ones that get saved.
    EXPECT_EQ(persk::gao->credentials(), persk::google_code);
    EXPECT_TRUE(persk::token.has_value());
    ASSERT_TRUE(persk::CLIENT_CONFIG);
    EXPECT_EQ(persk::CLIENT_CONFIG->client_id, google.client_id);
    EXPECT_EQ(win->googlebutton->GetLabel(), "Edit what calendars are synced for google Calendar.");

    // The picker of the Google calendars is open in the Settings screen's place.
    ASSERT_TRUE(win->temp);
    EXPECT_FALSE(win->settingspanel->IsShown());
    EXPECT_EQ(win->type, "google");
    EXPECT_EQ(rows(win->cals), (std::vector<std::string>{"primary@example.com (unselected)",
                                                         "team#holidays@group.calendar.google.com (unselected)"}));
    EXPECT_EQ(page.posts, 0);
}

TEST_F(settings_google, a_code_pasted_with_spaces_around_it_is_accepted) {
    build();
    // Spaces on both sides would make the code unknown to the fake, so they must be gone before
    // the exchange.
    user_pastes_the_code("  ", " ");
    press(win->googlebutton);
    EXPECT_TRUE(persk::gao);
    EXPECT_EQ(captions(), std::vector<std::string>{"Great!"});
}

TEST_F(settings_google, an_empty_or_cancelled_prompt_asks_for_the_field_and_sends_nothing) {
    build();
    // An answer of spaces alone counts the same as a cancelled prompt.
    for (const std::string& answer : {std::string(), std::string("   ")}) {
        dialogs->messages.clear();
        dialogs->answer_prompt = [answer](const std::string&) { return answer; };
        press(win->googlebutton);
        ASSERT_EQ(dialogs->messages.size(), 1u) << "\"" << answer << "\"";
        EXPECT_EQ(dialogs->messages[0].text, "That field was required.");
        EXPECT_EQ(dialogs->messages[0].caption, "Oops.");
        EXPECT_EQ(dialogs->messages[0].style, wxOK | wxICON_INFORMATION);
        EXPECT_FALSE(persk::gao);
        EXPECT_FALSE(persk::google_code);
    }
    // Counted over both rounds: neither answer reached the token address.
    EXPECT_EQ(code_exchanges(), 0u);
    EXPECT_EQ(dialogs->browsed.size(), 2u) << "every press starts a new sign-in";
    EXPECT_EQ(win->googlebutton->GetLabel(), "Authorise with Google Calendar.");
    EXPECT_FALSE(win->temp);
}

TEST_F(settings_google, a_refused_code_reports_logs_and_offers_the_report_in_order) {
    build();
    dialogs->answer_prompt = [](const std::string&) { return std::string("4/not-a-code-we-issued"); };
    std::vector<bool> logged_at_each_box;
    // Called while each box is up, so it samples the log at that moment: no record yet at the
    // first box, a record at the second.
    dialogs->answer_message = [&](const scripted_dialogs::box& shown) {
        logged_at_each_box.push_back(keeper->log->text().find("ERROR:program:Error") != std::string::npos);
        return (shown.style & wxYES_NO) ? wxYES : wxOK;
    };
    // A saved sign-in from before, so that finding none afterwards shows it was cleared.
    // persk::gao stays empty, so the press still starts a new sign-in.
    persk::google_code = std::make_shared<dalvo::cloud::google_credentials>("a", "r", google.token_uri(),
                                                                            google.client_id, "s",
                                                                            std::vector<std::string>{});
    press(win->googlebutton);

    EXPECT_EQ(code_exchanges(), 1u);
    EXPECT_FALSE(persk::google_code) << "a failed exchange forgets the saved sign-in";
    EXPECT_FALSE(persk::gao);
    ASSERT_EQ(captions(), (std::vector<std::string>{"Oops!", "Oops."}));
    EXPECT_EQ(dialogs->messages[0].text,
              "Your google calendar could not be set up. Please check your internet connection, and see the readme "
              "file for more help.");
    EXPECT_EQ(dialogs->messages[0].style, wxOK | wxICON_INFORMATION);
    EXPECT_EQ(dialogs->messages[1].text,
              "I can email this issue to the developer for you if you'd like, but please be aware, for data "
              "protection reasons, we may see the path on which you ran the program. Are you sure you want to email "
              "the error to the developer?");
    EXPECT_EQ(dialogs->messages[1].style, wxYES_NO);
    EXPECT_EQ(logged_at_each_box, (std::vector<bool>{false, true})) << "the record comes between the two boxes";
    // Read straight after the press, so the report has to be sent before the press returns.
    EXPECT_EQ(page.posts, 1) << "Yes sends the report";
    EXPECT_EQ(keeper->log->text().find("4/not-a-code-we-issued"), std::string::npos) << "the code is never logged";
    EXPECT_EQ(win->googlebutton->GetLabel(), "Authorise with Google Calendar.");
    EXPECT_FALSE(win->temp);
}

TEST_F(settings_google, a_failure_after_the_account_is_stored_keeps_the_sign_in_for_the_next_start) {
    build();
    user_pastes_the_code();
    dialogs->answer_message = [](const scripted_dialogs::box& shown) -> int {
        // The scripted dialogs record a box before asking for its answer, so "Great!" still
        // appears in the captions although its answer throws.
        if (shown.caption == "Great!") throw std::runtime_error("the box could not be shown");
        return (shown.style & wxYES_NO) ? wxNO : wxOK;
    };
    press(win->googlebutton);

    EXPECT_EQ(captions(), (std::vector<std::string>{"Great!", "Oops!", "Oops."}));
    ASSERT_TRUE(persk::gao);
    // Unlike after a refused code, the exchange has succeeded here, so the failure boxes must not
    // cost the user the account.
    ASSERT_TRUE(persk::google_code) << "what is saved at exit is the account in use";
    EXPECT_EQ(persk::gao->credentials(), persk::google_code);
    EXPECT_FALSE(win->temp);
    EXPECT_EQ(page.posts, 0);
}

TEST_F(settings_google, answering_no_sends_no_report) {
    build();
    // The code is good but the token server fails, which leads to the same two boxes as a refused
    // code. The default answer to a Yes/No box is No.
    google.fail_next(fakes::fault::status_500, 1, "/token");
    user_pastes_the_code();
    press(win->googlebutton);
    EXPECT_EQ(captions(), (std::vector<std::string>{"Oops!", "Oops."}));
    EXPECT_FALSE(persk::gao);
    EXPECT_EQ(page.posts, 0);
}

TEST_F(settings_google, pressing_while_signed_in_opens_the_picker_at_once) {
    auto credentials = std::make_shared<dalvo::cloud::google_credentials>(
        google.issue_access_token(), google.issue_refresh_token(), google.token_uri(), google.client_id,
        google.client_secret, std::vector<std::string>{}, dalvo::cloud::now_seconds() + 3600);
    // A client in persk::gao is what makes the button open the picker instead of signing in.
    persk::gao = std::make_shared<dalvo::cloud::google_calendar_client>(credentials, google.api_base());
    build();
    press(win->googlebutton);
    EXPECT_TRUE(dialogs->order.empty()) << "no prompt, no browser, no message";
    EXPECT_FALSE(persk::CLIENT_CONFIG) << "no sign-in started";
    ASSERT_TRUE(win->temp);
    EXPECT_EQ(rows(win->cals).size(), 2u);
}

// With no browser to open the consent page (no opener installed), the user is given its address to
// open by hand, and the sign-in goes on with the code that page shows.
TEST_F(settings_google, a_browser_that_cannot_start_gives_the_address_to_open_by_hand) {
    build();
    // The address is recorded even when the browser fails to start, so the one shown to the user
    // can be compared with it.
    dialogs->browser_starts = false;
    user_pastes_the_code();
    press(win->googlebutton);
    EXPECT_EQ(dialogs->order,
              (std::vector<std::string>{"browser", "address:No web browser.", "prompt", "message:Great!"}));
    ASSERT_EQ(dialogs->browsed.size(), 1u);
    ASSERT_EQ(dialogs->addresses.size(), 1u);
    EXPECT_EQ(dialogs->addresses[0].text,
              "No web browser could be opened for the sign-in to Google Calendar. Open this address in your web "
              "browser yourself, sign in there, then come back to Merivane:");
    EXPECT_EQ(dialogs->addresses[0].address, dialogs->browsed[0]);
    EXPECT_TRUE(dialogs->addresses[0].address.ends_with("&approval_prompt=force"));
    EXPECT_TRUE(persk::gao);
    EXPECT_EQ(code_exchanges(), 1u);
}

TEST_F(settings_google, without_an_app_registration_the_button_says_which_settings_are_missing) {
    struct row {
        const char* unset;
        std::string missing;
    };
    // The rounds add up, as nothing is restored between them: first the secret is empty, then the
    // id too, then the site too. The box lists them as id, secret, site, whatever the order in
    // which they were emptied.
    for (const row& r : {row{"MERIVANE_GOOGLE_CLIENT_SECRET", "google_client_secret"},
                         row{"MERIVANE_GOOGLE_CLIENT_ID", "google_client_id, google_client_secret"},
                         row{"MERIVANE_SITE", "google_client_id, google_client_secret, site"}}) {
        // Set to empty rather than removed: an empty value counts as missing.
        setenv(r.unset, "", 1);
        dialogs->messages.clear();
        dialogs->order.clear();
        // The window is built once and reused, so later rounds also show that a press sees the
        // settings as they are now, not as they were at the build.
        if (!win) build();
        press(win->googlebutton);
        EXPECT_EQ(dialogs->order, std::vector<std::string>{"message:Error."}) << "no browser, no prompt";
        ASSERT_EQ(dialogs->messages.size(), 1u);
        EXPECT_EQ(dialogs->messages[0].text, not_configured("Google Calendar", r.missing));
        EXPECT_EQ(dialogs->messages[0].style, wxOK | wxICON_INFORMATION);
        EXPECT_FALSE(persk::gao);
        EXPECT_EQ(win->googlebutton->GetLabel(), "Authorise with Google Calendar.");
    }
}

// Without `site` Google would be sent the relative redirect address "google_auth.php", which it
// refuses: the button names the setting instead of opening the browser.
TEST_F(settings_google, with_the_site_setting_empty_the_button_names_it_and_opens_no_browser) {
    // A site of spaces alone is treated like an empty one.
    for (const char* empty : {"", "  "}) {
        setenv("MERIVANE_SITE", empty, 1);
        dialogs->messages.clear();
        dialogs->order.clear();
        if (!win) build();
        press(win->googlebutton);
        EXPECT_EQ(dialogs->order, std::vector<std::string>{"message:Error."}) << "no browser, no prompt";
        EXPECT_TRUE(dialogs->browsed.empty());
        ASSERT_EQ(dialogs->messages.size(), 1u);
        EXPECT_EQ(dialogs->messages[0].text, not_configured("Google Calendar", "site"));
        EXPECT_FALSE(persk::CLIENT_CONFIG) << "no sign-in started";
        EXPECT_FALSE(persk::gao);
        EXPECT_EQ(win->googlebutton->GetLabel(), "Authorise with Google Calendar.");
    }
    // Once the site is set the same press goes to Google, with an absolute redirect address.
    setenv("MERIVANE_SITE", "https://maker.example/merivane/", 1);
    persk::initialise();
    dialogs->order.clear();
    // The scripted prompt answers with nothing by default, so this sign-in ends after the browser
    // step; the test needs only the address that was opened.
    press(win->googlebutton);
    // Both rounds above left the list empty, so this one entry comes from the last press.
    ASSERT_EQ(dialogs->browsed.size(), 1u);
    EXPECT_EQ(param(dialogs->browsed[0], "redirect_uri"), "https://maker.example/merivane/google_auth.php");
}

}  // namespace
}  // namespace settings_test
