#include "dalvo/sync/gates.hpp"

#include <algorithm>
#include <cctype>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>

#include "dalvo/cloud/google_oauth.hpp"
#include "persk/persk.hpp"
#include "platform/config.hpp"

namespace dalvo {

namespace {

constexpr std::size_t guard_digits = 11;

// Read under persk::state_mutex: the sign-ins on the toolkit thread and the restore on the
// loader thread write the token and call the gates.
bool token_holds_guard() {
    const std::optional<long long> guard = guard_number();
    return guard && persk::token == guard;
}

std::vector<std::string> empty_settings(std::initializer_list<const char*> keys) {
    std::vector<std::string> missing;
    for (const char* key : keys) {
        const std::string value = platform::config::get(key);
        if (value.find_first_not_of(" \t") == std::string::npos) missing.push_back(key);
    }
    return missing;
}

}  // namespace

// `site` names the web site of the redirect pages: without it the service is sent a relative
// redirect address, which it refuses.
std::vector<std::string> missing_google_settings() {
    return empty_settings({"google_client_id", "google_client_secret", "site"});
}

std::vector<std::string> missing_microsoft_settings() {
    return empty_settings({"microsoft_app_id", "microsoft_secret", "site"});
}

std::optional<long long> guard_number() {
    const std::string text = platform::config::get("token");
    if (text.size() != guard_digits) return std::nullopt;
    if (!std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c) != 0; })) {
        return std::nullopt;
    }
    return std::stoll(text);
}

void agg() {
    std::lock_guard lock(persk::state_mutex);
    if (!token_holds_guard()) return;
    persk::CLIENT_CONFIG =
        std::make_shared<cloud::google_client_config>(cloud::google_client_config::from_settings());
}

void lag() {
    std::lock_guard lock(persk::state_mutex);
    if (!token_holds_guard()) return;
    const std::string app_id = platform::config::get("microsoft_app_id");
    persk::MC = std::make_pair(app_id, platform::config::get("microsoft_secret"));
    persk::gcc = std::make_pair(app_id, platform::config::get("microsoft_secret2"));
}

}  // namespace dalvo
