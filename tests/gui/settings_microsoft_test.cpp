// Signing in to a Microsoft calendar through the Settings screen's button, against the fake Microsoft.
#include "gui/settings_fixture.hpp"

#include <atomic>
#include <set>

#include "dalvo/cloud/json_api.hpp"
#include "fakes/fake_microsoft.hpp"

namespace settings_test {
namespace {

// Drives the Microsoft sign-in from the press of the button to the calendar picker, with a fake
// service at the far end and scripted dialogs standing in for the browser, the prompt and the
// message boxes. The fixture points the program at the fake through environment variables; a test
// then builds the window, scripts what the user pastes, presses the button and checks the dialogs,
// the token requests and the shared persk values. A good sign-in has to fill persk::mao and
// persk::microsoft_code and set persk::sync_time to zero. A refused one has to leave the first two
// empty and the third nonzero.
const std::string address_prompt = "Please enter the URL of the page you were redirected to after completing sign in.";

// Returns the value of the first query parameter with exactly this name. A missing parameter gives
// "<absent>" and not an empty string, so a test can tell it from one that is present but empty.
std::string param(const std::string& address, const std::string& name) {
    for (const auto& [key, value] : dalvo::cloud::query_of(address)) {
        if (key == name) return value;
    }
    return "<absent>";
}

// Each test gets its own fake with its own users, codes and request log. The window is not built
// here: a test can still replace a setting or put an account in place before it calls build().
class settings_microsoft : public settings_window {
protected:
    fakes::fake_microsoft microsoft;

    void SetUp() override {
        // The base fixture goes first, so the values set below are the ones that stand when the
        // test body starts. The final 1 makes setenv replace a value that is already there.
        settings_window::SetUp();
        setenv("MERIVANE_MICROSOFT_APP_ID", microsoft.app_id.c_str(), 1);
        setenv("MERIVANE_MICROSOFT_SECRET", microsoft.secret.c_str(), 1);
        setenv("MERIVANE_MICROSOFT_SECRET2", "second~secret", 1);
        setenv("MERIVANE_MICROSOFT_LOGIN", microsoft.login_base().c_str(), 1);
        setenv("MERIVANE_GRAPH_API", microsoft.graph_base().c_str(), 1);
        // The picker tests expect rows in the order of these two calls, "Calendar" before
        // "Birthdays".
        microsoft.add_calendar("Calendar", microsoft.user_name, microsoft.user_address);
        microsoft.add_calendar("Birthdays", microsoft.user_name, microsoft.user_address);
    }

    // The address of the maker's page the browser ends on, as the user copies it.
    std::string redirect_address(const std::string& state, const std::string& code) const {
        // The parts are joined without any escaping, so state and code must already be fit for a
        // query. State "s" and code "M.not-issued" end the address in
        // "?code=M.not-issued&state=s&session_state=abc"; the last parameter is an extra one the
        // program has to put up with.
        return persk::microsoft_url + "?code=" + code + "&state=" + state + "&session_state=abc";
    }
    // The user pastes what the browser shows after the sign-in page that was opened last.
    void user_pastes_the_address(std::function<std::string(const std::string&)> state_of =
                                     [](const std::string& issued) { return issued; }) {
        // Nothing runs yet: the answer is worked out when the prompt appears during the press.
        // That is why state_of is captured by copy, as the parameter is gone by then.
        dialogs->answer_prompt = [this, state_of](const std::string&) {
            // The state is known only from the sign-in address, so the browser step must come
            // before the prompt. With nothing browsed, back() would have no element to return.
            const std::string issued = param(dialogs->browsed.back(), "state");
            return redirect_address(state_of(issued), microsoft.issue_code(persk::microsoft_url));
        };
    }
    // Counts what reached the fake since its log was last cleared. Zero means the program turned
    // the pasted address away by itself, without spending the code.
    size_t token_requests() const { return microsoft.requests_to("POST", "/common/oauth2/v2.0/token").size(); }
    // Expects exactly one message box, so a test that presses repeatedly must clear
    // dialogs->messages before each press. The ASSERT leaves only this helper when it fails, which
    // keeps messages[0] from being read on an empty list; the calling test goes on.
    void expect_refused() {
        ASSERT_EQ(dialogs->messages.size(), 1u);
        EXPECT_EQ(dialogs->messages[0].text, "Something went wrong, and we were unable to authenticate!");
        EXPECT_EQ(dialogs->messages[0].caption, "Error!");
        EXPECT_EQ(dialogs->messages[0].style, wxOK | wxICON_INFORMATION);
        EXPECT_FALSE(persk::mao);
        EXPECT_FALSE(persk::microsoft_code);
        // Zero is how a finished sign-in asks for a sync, so a nonzero value shows that the
        // refusal asked for none.
        EXPECT_NE(persk::sync_time.load(), 0.0);
        EXPECT_EQ(win->microsoftbutton->GetLabel(), "Log in to Microsoft Calendar.");
        EXPECT_FALSE(win->temp);
    }
};

TEST_F(settings_microsoft, a_good_address_signs_in_opens_the_picker_and_asks_for_a_sync) {
    build();
    user_pastes_the_address();
    // Starts false, so the check further down also fails if the message box never appears.
    bool shared_values_untouched_at_the_box = false;
    dialogs->answer_message = [&](const scripted_dialogs::box&) {
        // Runs while the success box is still open, inside the press. The account may be published
        // only after the user has closed the box, so the shared values must still look signed out
        // here.
        shared_values_untouched_at_the_box = !persk::mao && !persk::microsoft_code && persk::sync_time != 0;
        return wxOK;
    };
    press(win->microsoftbutton);

    ASSERT_EQ(dialogs->browsed.size(), 1u);
    const std::string& sign_in = dialogs->browsed[0];
    // rfind with position 0 can match only at the very start, which makes this a "begins with"
    // check; the parameters after the question mark are checked one by one below.
    EXPECT_EQ(sign_in.rfind(microsoft.login_base() + "/oauth2/v2.0/authorize?", 0), 0u) << sign_in;
    EXPECT_EQ(param(sign_in, "client_id"), microsoft.app_id);
    EXPECT_EQ(param(sign_in, "redirect_uri"), "https://maker.example/merivane/microsoft_calendar.php");
    EXPECT_NE(param(sign_in, "state"), "<absent>");
    EXPECT_NE(param(sign_in, "scope").find("Calendars.ReadWrite.Shared"), std::string::npos);
    EXPECT_EQ(sign_in.find("approval_prompt"), std::string::npos) << "opened as the client gives it";
    EXPECT_EQ(dialogs->prompts, std::vector<std::string>{address_prompt});
    EXPECT_EQ(dialogs->order, (std::vector<std::string>{"browser", "prompt", "message:Success!"}));
    EXPECT_EQ(dialogs->messages[0].text, "You have successfully authenticated!");
    EXPECT_EQ(dialogs->messages[0].style, wxOK | wxICON_INFORMATION);
    EXPECT_TRUE(shared_values_untouched_at_the_box);

    ASSERT_TRUE(persk::mao);
    ASSERT_TRUE(persk::microsoft_code);
    // Compares the stores themselves and not their contents: the client must work on the same
    // store that is shared as persk::microsoft_code.
    EXPECT_EQ(persk::mao->store(), persk::microsoft_code);
    EXPECT_TRUE(persk::microsoft_code->has_token());
    ASSERT_TRUE(persk::MC);
    EXPECT_EQ(persk::MC->first, microsoft.app_id);
    EXPECT_EQ(persk::sync_time.load(), 0.0);
    EXPECT_EQ(win->microsoftbutton->GetLabel(), "Edit what calendars are synced for Microsoft Calendar.");
    ASSERT_TRUE(win->temp);
    EXPECT_EQ(win->type, "microsoft");
    EXPECT_EQ(rows(win->cals), (std::vector<std::string>{"Calendar (unselected)", "Birthdays (unselected)"}));

    // The next tick starts a pull, and sees the account.
    std::atomic<int> pulls{0};
    // Atomic, like the counter, because the work runs on a worker thread and the test reads the
    // result on its own.
    std::atomic<bool> saw_account{false};
    win->sync_work = [&] {
        std::lock_guard lock(persk::state_mutex);
        saw_account = persk::mao != nullptr;
        ++pulls;
    };
    win->tick_pass();
    // The work captures the counters of this test by reference, so it must have ended before they
    // are read, and before they go out of scope.
    program::workers::join_all();
    EXPECT_EQ(pulls, 1);
    EXPECT_TRUE(saw_account);
}

TEST_F(settings_microsoft, refusals_change_nothing_and_the_next_press_starts_afresh) {
    build();
    struct case_ {
        const char* what;
        std::function<std::string(const std::string& issued_state)> answer;
        size_t token_requests;
    };
    // Only the first answer carries both the right state and a code, so it alone costs a token
    // request. The other three have to be stopped before the service is asked.
    const std::vector<case_> cases{
        {"a code the service refuses",
         [this](const std::string& state) { return redirect_address(state, "M.not-issued"); }, 1},
        {"the state of another sign-in",
         [this](const std::string&) {
             // The code is a real one, so the wrong state is the only thing that can cause the
             // refusal.
             return redirect_address("forged-state", microsoft.issue_code(persk::microsoft_url));
         },
         0},
        {"an address without a code", [](const std::string&) { return std::string("not an address"); }, 0},
        {"a cancelled prompt", [](const std::string&) { return std::string(); }, 0},
    };
    std::set<std::string> states;
    for (const case_& each : cases) {
        SCOPED_TRACE(each.what);
        // Both logs start empty for each case, because the checks below count one message box and
        // the token requests of this press alone.
        dialogs->messages.clear();
        microsoft.clear_requests();
        dialogs->answer_prompt = [&](const std::string&) {
            const std::string issued = param(dialogs->browsed.back(), "state");
            states.insert(issued);
            return each.answer(issued);
        };
        press(win->microsoftbutton);
        EXPECT_EQ(token_requests(), each.token_requests);
        expect_refused();
    }
    // The set drops duplicates: four presses leave four entries only if no state was used twice.
    EXPECT_EQ(states.size(), cases.size()) << "each press is a new sign-in with a state of its own";
}

TEST_F(settings_microsoft, a_token_request_without_an_answer_is_told_to_the_user) {
    // Replaces the fake's address from SetUp with a loopback port where no server is expected. The
    // scripted browser loads nothing, so the sign-in gets as far as the token request before it
    // fails.
    setenv("MERIVANE_MICROSOFT_LOGIN", "http://127.0.0.1:1/common", 1);
    build();
    dialogs->answer_prompt = [this](const std::string&) {
        return redirect_address(param(dialogs->browsed.back(), "state"), "M.some-code");
    };
    press(win->microsoftbutton);
    expect_refused();
}

TEST_F(settings_microsoft, a_server_failure_at_the_token_request_is_told_to_the_user) {
    build();
    microsoft.fail_next(fakes::fault::status_500, 1, "/common/oauth2");
    // State and code are both good, which leaves the server error as the only reason for a
    // refusal.
    user_pastes_the_address();
    press(win->microsoftbutton);
    expect_refused();
}

// With no browser to open the sign-in page (no opener installed), the user is given its address to
// open by hand, and the sign-in goes on with the address of the page it ends on.
TEST_F(settings_microsoft, a_browser_that_cannot_start_gives_the_address_to_open_by_hand) {
    build();
    dialogs->browser_starts = false;
    user_pastes_the_address();
    press(win->microsoftbutton);
    EXPECT_EQ(dialogs->order,
              (std::vector<std::string>{"browser", "address:No web browser.", "prompt", "message:Success!"}));
    ASSERT_EQ(dialogs->browsed.size(), 1u);
    ASSERT_EQ(dialogs->addresses.size(), 1u);
    EXPECT_EQ(dialogs->addresses[0].text,
              "No web browser could be opened for the sign-in to Microsoft Calendar. Open this address in your web "
              "browser yourself, sign in there, then come back to Merivane:");
    // The failed attempt is still recorded in browsed, so the address shown can be compared with
    // it, and the pasted answer can take its state from there.
    EXPECT_EQ(dialogs->addresses[0].address, dialogs->browsed[0]);
    EXPECT_TRUE(persk::mao);
    EXPECT_EQ(token_requests(), 1u);
}

TEST_F(settings_microsoft, pressing_while_signed_in_opens_the_picker_at_once) {
    auto store = std::make_shared<dalvo::cloud::textbackend>();
    // Tokens issued by the fake, with an expiry 3600 seconds ahead, make an account that can list
    // its calendars without a new sign-in.
    store->store({{"access_token", microsoft.issue_access_token()},
                  {"refresh_token", microsoft.issue_refresh_token()},
                  {"expires_at", dalvo::cloud::now_seconds() + 3600}});
    persk::mao = std::make_shared<dalvo::cloud::microsoft_calendar_client>(
        std::make_pair(microsoft.app_id, microsoft.secret), store);
    build();
    press(win->microsoftbutton);
    EXPECT_TRUE(dialogs->order.empty()) << "no prompt, no browser, no message";
    EXPECT_FALSE(persk::MC);
    ASSERT_TRUE(win->temp);
    EXPECT_EQ(rows(win->cals), (std::vector<std::string>{"Calendar (unselected)", "Birthdays (unselected)"}));
}

TEST_F(settings_microsoft, without_an_app_registration_the_button_says_which_settings_are_missing) {
    // One value is empty and the other a single space, and the message must name both: blank text
    // counts as missing. The second secret from SetUp is still set and does not fill in for the
    // first.
    setenv("MERIVANE_MICROSOFT_APP_ID", "", 1);
    setenv("MERIVANE_MICROSOFT_SECRET", " ", 1);
    build();
    press(win->microsoftbutton);
    EXPECT_EQ(dialogs->order, std::vector<std::string>{"message:Error."}) << "no browser, no prompt";
    ASSERT_EQ(dialogs->messages.size(), 1u);
    EXPECT_EQ(dialogs->messages[0].text, not_configured("Microsoft Calendar", "microsoft_app_id, microsoft_secret"));
    EXPECT_EQ(token_requests(), 0u);
    EXPECT_FALSE(persk::mao);
    EXPECT_EQ(win->microsoftbutton->GetLabel(), "Log in to Microsoft Calendar.");
}

// Without `site` Microsoft would be sent the relative redirect address "microsoft_calendar.php",
// which it refuses: the button names the setting instead of opening the browser.
TEST_F(settings_microsoft, with_the_site_setting_empty_the_button_names_it_and_opens_no_browser) {
    // The app id and secret keep their good values, so the message must name this one setting and
    // no other.
    setenv("MERIVANE_SITE", "", 1);
    build();
    press(win->microsoftbutton);
    EXPECT_EQ(dialogs->order, std::vector<std::string>{"message:Error."}) << "no browser, no prompt";
    EXPECT_TRUE(dialogs->browsed.empty());
    ASSERT_EQ(dialogs->messages.size(), 1u);
    EXPECT_EQ(dialogs->messages[0].text, not_configured("Microsoft Calendar", "site"));
    EXPECT_FALSE(persk::MC) << "no sign-in started";
    EXPECT_EQ(token_requests(), 0u);
    EXPECT_FALSE(persk::mao);
    EXPECT_EQ(win->microsoftbutton->GetLabel(), "Log in to Microsoft Calendar.");
}

}  // namespace
}  // namespace settings_test
