// Signing in to Google Calendar: the consent page in the browser, the code pasted back, the
// client kept for the run; once signed in, the button opens the calendar picker.
#include <exception>
#include <memory>
#include <mutex>

#include <wx/msgdlg.h>

#include "dalvo/cloud/google_calendar_client.hpp"
#include "dalvo/cloud/google_oauth.hpp"
#include "dalvo/data_folder.hpp"
#include "dalvo/sync/gates.hpp"
#include "persk/persk.hpp"
#include "platform/log.hpp"
#include "program/modal.hpp"
#include "program/mywin.hpp"
#include "program/sign_in_settings.hpp"
#include "quennet/failure.hpp"
#include "quennet/report.hpp"
#include "quennet/tarvin.hpp"

namespace {

const char* code_prompt = "Please enter the Code of the page you were redirected to after you signed in.";

// Only the space character counts; a tab is text.
bool blank(const std::string& text) {
    return text.find_first_not_of(' ') == std::string::npos;
}

void offer_report(const std::exception& failure) {
    auto& dialogs = program::dialogs();
    dialogs.message(
        "Your google calendar could not be set up. Please check your internet connection, and see the readme "
        "file for more help.",
        "Oops!", wxOK | wxICON_INFORMATION);
    quennet::log_failure(platform::log::get("program"), "Error", failure);
    const int answer = dialogs.message(
        "I can email this issue to the developer for you if you'd like, but please be aware, for data protection "
        "reasons, we may see the path on which you ran the program. Are you sure you want to email the error to "
        "the developer?",
        "Oops.", wxYES_NO);
    if (answer == wxYES && persk::log) {
        if (const auto kept = quennet::send_or_keep(*persk::log, dalvo::data_folder()))
            dialogs.message(*kept, "Oops.", wxOK | wxICON_INFORMATION);
    }
}

}  // namespace

void Mywin::googlesync(wxCommandEvent&) {
    googlesync();
}

void Mywin::googlesync() {
    bool signed_in = false;
    {
        std::lock_guard lock(persk::state_mutex);
        signed_in = persk::gao != nullptr;
    }
    if (signed_in) {
        calendar_edit("google");
        return;
    }

    if (program::tell_missing_settings("Google Calendar", dalvo::missing_google_settings())) return;

    // Until the code is exchanged a failure ends the sign-in quietly; the next press starts afresh.
    std::unique_ptr<dalvo::cloud::google_oauth_flow> flow;
    std::string code;
    try {
        std::shared_ptr<dalvo::cloud::google_client_config> config;
        {
            std::lock_guard lock(persk::state_mutex);
            persk::token = dalvo::guard_number();
            dalvo::agg();
            config = persk::CLIENT_CONFIG;
        }
        if (!config) return;
        flow = std::make_unique<dalvo::cloud::google_oauth_flow>(*config, persk::google_scopes);
        flow->set_redirect_uri(persk::google_url);
        const auto [address, state] =
            flow->authorization_url({{"access_type", "offline"}, {"include_granted_scopes", "true"}});
        program::open_sign_in_page("Google Calendar", address + "&approval_prompt=force");
        code = ask(code_prompt, false);
    } catch (const std::exception& failure) {
        platform::log::get("program")->debug("Google sign-in ended before the code: {}", failure.what());
        return;
    }

    // A cancelled prompt gives the empty text, and is met the same way.
    if (blank(code)) {
        program::dialogs().message("That field was required.", "Oops.", wxOK | wxICON_INFORMATION);
        return;
    }

    bool stored = false;
    try {
        flow->fetch_token(code);
        auto credentials = flow->credentials();
        auto client = std::make_shared<dalvo::cloud::google_calendar_client>(credentials);
        {
            // Kept together: what is saved at exit always matches the account in use.
            std::lock_guard lock(persk::state_mutex);
            persk::google_code = credentials;
            persk::gao = client;
        }
        stored = true;
        googlebutton->SetLabel("Edit what calendars are synced for google Calendar.");
        program::dialogs().message(
            "Your google calendar has been authorised! Now choose which calendars you would like synced.", "Great!",
            wxOK | wxICON_INFORMATION);
        googlesync();
    } catch (const std::exception& failure) {
        if (!stored) {
            std::lock_guard lock(persk::state_mutex);
            persk::google_code.reset();
        }
        offer_report(failure);
    }
    Refresh();
}
