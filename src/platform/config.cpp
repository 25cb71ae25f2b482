/*
 * Looks up settings by key in three layers: an environment variable, then the values read from
 * merivane.conf, then the built-in defaults. `load` parses the file into a map of its own and
 * swaps it in whole, under the mutex that `get` also takes to read it. A key found in no layer
 * gives an empty string.
 */
#include "platform/config.hpp"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>

namespace platform::config {

namespace {

std::mutex mutex;
std::map<std::string, std::string> from_file;

const std::map<std::string, std::string>& defaults() {
    static const std::map<std::string, std::string> values{
        {"site", ""},
        {"token", "40516273849"},
        {"google_client_id", ""},
        {"google_client_secret", ""},
        {"google_project_id", ""},
        {"microsoft_app_id", ""},
        {"microsoft_secret", ""},
        {"microsoft_secret2", ""},
        {"google_auth_uri", "https://accounts.google.com/o/oauth2/auth"},
        {"google_token_uri", "https://oauth2.googleapis.com/token"},
        {"google_api", "https://www.googleapis.com/calendar/v3"},
        {"microsoft_login", "https://login.microsoftonline.com/common"},
        {"graph_api", "https://graph.microsoft.com/v1.0"},
    };
    return values;
}

std::string trim(const std::string& text) {
    auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

}  // namespace

void load(const std::filesystem::path& data_folder) {
    std::map<std::string, std::string> read;
    std::ifstream in(data_folder / "merivane.conf");
    std::string line;
    while (std::getline(in, line)) {
        line = trim(line);
        if (line.empty() || line[0] == '#') continue;
        auto equals = line.find('=');
        if (equals == std::string::npos) continue;
        // Only the first '=' splits, so `a = b=c` stores `b=c` under `a`; of repeated keys the
        // last one wins.
        read[trim(line.substr(0, equals))] = trim(line.substr(equals + 1));
    }
    std::lock_guard lock(mutex);
    // A file that cannot be opened leaves `read` empty, so values from an earlier load are
    // dropped.
    from_file = std::move(read);
}

std::string get(const std::string& key) {
    std::string variable = "MERIVANE_" + key;
    std::transform(variable.begin(), variable.end(), variable.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    // The key `site` is looked up as MERIVANE_SITE. A variable set to nothing still counts as
    // found and hides the layers below.
    if (const char* value = std::getenv(variable.c_str())) return value;
    {
        std::lock_guard lock(mutex);
        if (auto found = from_file.find(key); found != from_file.end()) return found->second;
    }
    if (auto found = defaults().find(key); found != defaults().end()) return found->second;
    return {};
}

}  // namespace platform::config
