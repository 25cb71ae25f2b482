// Clients of the cloud services signed in to the fake servers, as a finished sign-in leaves them.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "dalvo/cloud/google_calendar_client.hpp"
#include "dalvo/cloud/json_api.hpp"
#include "dalvo/cloud/microsoft_calendar_client.hpp"
#include "dalvo/cloud/textbackend.hpp"
#include "fakes/fake_google.hpp"
#include "fakes/fake_microsoft.hpp"

namespace fakes {

// The fake issues both tokens itself, so it knows the access token when the client sends it. The
// expiry lies 3600 seconds ahead: once a test calls expire_access_tokens, the fake answers 401
// although the client's own expiry has not passed yet.
inline std::shared_ptr<dalvo::cloud::google_calendar_client> signed_in_google(fake_google& google) {
    using namespace std::chrono_literals;
    auto credentials = std::make_shared<dalvo::cloud::google_credentials>(
        google.issue_access_token(), google.issue_refresh_token(), google.token_uri(), google.client_id,
        google.client_secret, std::vector<std::string>{"https://www.googleapis.com/auth/calendar"},
        dalvo::cloud::now_seconds() + 3600);
    return std::make_shared<dalvo::cloud::google_calendar_client>(credentials, google.api_base(), 2s);
}

inline std::shared_ptr<dalvo::cloud::microsoft_calendar_client> signed_in_microsoft(fake_microsoft& microsoft) {
    using namespace std::chrono_literals;
    // The tokens go into the store before the client is built on it, so the client starts out
    // signed in. "expires_at" is a point in time in seconds, not a duration, and each call issues
    // new tokens, so two clients made here do not share them.
    auto tokens = std::make_shared<dalvo::cloud::textbackend>();
    tokens->store({{"access_token", microsoft.issue_access_token()},
                   {"refresh_token", microsoft.issue_refresh_token()},
                   {"expires_at", dalvo::cloud::now_seconds() + 3600},
                   {"scope", "Calendars.ReadWrite offline_access"}});
    return std::make_shared<dalvo::cloud::microsoft_calendar_client>(
        std::pair{microsoft.app_id, microsoft.secret}, tokens,
        dalvo::cloud::microsoft_calendar_client::options{microsoft.login_base(), microsoft.graph_base(), "Europe/Berlin",
                                                         2s});
}

}  // namespace fakes
