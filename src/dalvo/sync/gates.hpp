// The credential gates: they hand out the client credentials of our Google and Microsoft
// applications only to a caller that has just put the guard number into persk::token.
// The credentials themselves are settings (platform::config), never built into the program.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace dalvo {

// The guard number of the `token` setting: a whole number of 11 digits. None when the setting
// holds anything else; then no gate ever opens.
std::optional<long long> guard_number();

// With the guard number in persk::token: persk::CLIENT_CONFIG becomes a new Google web-client
// configuration built from the settings. Otherwise nothing changes and nothing is reported.
void agg();

// With the guard number in persk::token: persk::MC becomes (application id, first secret) and
// persk::gcc (application id, second secret). Otherwise nothing changes and nothing is reported.
void lag();

// The settings without which that sign-in cannot work, among `google_client_id`,
// `google_client_secret` and `site`, or `microsoft_app_id`, `microsoft_secret` and `site`: those
// that are empty. Merivane ships no app registration and no redirect site of its own.
std::vector<std::string> missing_google_settings();
std::vector<std::string> missing_microsoft_settings();

}  // namespace dalvo
