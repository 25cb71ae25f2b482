// Signing in to a Microsoft calendar: the sign-in page in the browser, the address of the page it
// ends on pasted back; once signed in, the button opens the calendar picker.
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include <wx/msgdlg.h>

#include "dalvo/cloud/microsoft_calendar_client.hpp"
#include "dalvo/cloud/textbackend.hpp"
#include "dalvo/sync/gates.hpp"
#include "persk/persk.hpp"
#include "program/modal.hpp"
#include "program/mywin.hpp"
#include "program/sign_in_settings.hpp"

namespace {

const char* address_prompt = "Please enter the URL of the page you were redirected to after completing sign in.";

void refused() {
    program::dialogs().message("Something went wrong, and we were unable to authenticate!", "Error!",
                               wxOK | wxICON_INFORMATION);
}

}  // namespace

void Mywin::microsoftsync(wxCommandEvent&) {
    bool signed_in = false;
    {
        std::lock_guard lock(persk::state_mutex);
        signed_in = persk::mao != nullptr;
    }
    if (signed_in) {
        calendar_edit("microsoft");
        return;
    }

    if (program::tell_missing_settings("Microsoft Calendar", dalvo::missing_microsoft_settings())) return;

    // A failure before the token request ends the attempt quietly. Every attempt has a token
    // store and an account of its own; a refused one is dropped.
    std::shared_ptr<dalvo::cloud::textbackend> store;
    std::shared_ptr<dalvo::cloud::microsoft_calendar_client> account;
    std::string state;
    std::string pasted;
    try {
        std::optional<std::pair<std::string, std::string>> credentials;
        {
            std::lock_guard lock(persk::state_mutex);
            persk::token = dalvo::guard_number();
            dalvo::lag();
            credentials = persk::MC;
        }
        if (!credentials) return;
        store = std::make_shared<dalvo::cloud::textbackend>();
        account = std::make_shared<dalvo::cloud::microsoft_calendar_client>(*credentials, store);
        auto [address, issued_state] = account->connection().authorization_url(persk::microsoft_scopes,
                                                                                persk::microsoft_url);
        state = std::move(issued_state);
        program::open_sign_in_page("Microsoft Calendar", address);
        pasted = ask(address_prompt, false);
    } catch (const std::exception&) {
        return;
    }

    // A cancelled prompt gives the empty text: nothing is sent for it.
    if (pasted.empty()) {
        refused();
        return;
    }
    bool accepted = false;
    try {
        // The client refuses an address whose state is not the one issued above.
        accepted = account->connection().request_token(pasted, state, persk::microsoft_url);
    } catch (const std::exception&) {
        // No answer, or one that could not be read: told to the user as a refusal.
    }
    if (!accepted) {
        refused();
        return;
    }

    program::dialogs().message("You have successfully authenticated!", "Success!", wxOK | wxICON_INFORMATION);
    persk::sync_time = 0;
    {
        std::lock_guard lock(persk::state_mutex);
        persk::mao = account;
        persk::microsoft_code = store;
    }
    microsoftbutton->SetLabel("Edit what calendars are synced for Microsoft Calendar.");
    calendar_edit("microsoft");
}
