// The credential gates: they hand out the client credentials of our Google and Microsoft
// applications only to a caller that has just put the guard number into persk::token.
// The credentials themselves are settings (platform::config), never built into the program.
#pragma once

#include <optional>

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

}  // namespace dalvo
