/*
 * Ends a refused sign-in in the shared state. The refused object itself is compared with the
 * current one, and the check and the reset share one hold of `state_mutex`, so a newer sign-in
 * cannot slip in between and be lost. Logging and relabelling follow once the lock is released.
 */
#include "dalvo/sync/sign_out.hpp"

#include <mutex>

#include "dalvo/cloud/google_calendar_client.hpp"
#include "dalvo/cloud/microsoft_calendar_client.hpp"
#include "persk/persk.hpp"
#include "platform/log.hpp"

namespace dalvo {

namespace {

const char* google_sign_in_label = "Authorise with Google Calendar.";
const char* microsoft_sign_in_label = "Log in to Microsoft Calendar.";

}  // namespace

void relabel_account(const std::string& account, const std::string& label) {
    persk::main_window* window = persk::cl;
    if (!window) return;
    // The lambda captures by reference, so it must not run after `on_ui` has returned.
    window->on_ui([&] {
        window->set_account_label(account, label);
        window->repaint();
    });
}

void forget_google_sign_in(const std::shared_ptr<cloud::google_credentials>& credentials, const std::string& why) {
    {
        std::lock_guard lock(persk::state_mutex);
        // Without the null test, null credentials would equal an empty `google_code` and log a
        // refusal.
        if (!credentials || persk::google_code != credentials) return;
        persk::google_code.reset();
    }
    platform::log::get("sync")->warn("Google refused the saved sign-in, which is forgotten: {}", why);
}

void sign_out_google(const std::shared_ptr<cloud::google_calendar_client>& client, const std::string& why) {
    if (!client) return;
    {
        std::lock_guard lock(persk::state_mutex);
        if (persk::gao != client) return;
        // `client` must be the caller's own pointer: were it `persk::gao` itself, this reset would
        // empty it before `credentials()` is called.
        persk::gao.reset();
        if (persk::google_code == client->credentials()) persk::google_code.reset();
    }
    platform::log::get("sync")->warn("Google refused the saved sign-in; signed out: {}", why);
    relabel_account("google", google_sign_in_label);
}

void sign_out_microsoft(const std::shared_ptr<cloud::microsoft_calendar_client>& account, const std::string& why) {
    if (!account) return;
    {
        std::lock_guard lock(persk::state_mutex);
        if (persk::mao != account) return;
        persk::mao.reset();
        // Saved credentials that belong to another client stay.
        if (persk::microsoft_code == account->store()) persk::microsoft_code.reset();
    }
    platform::log::get("sync")->warn("Microsoft refused the saved sign-in; signed out: {}", why);
    relabel_account("microsoft", microsoft_sign_in_label);
}

}  // namespace dalvo
