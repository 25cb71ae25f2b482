// The HTTPS plugin: platform::http's requests made with libcurl.
#include <algorithm>
#include <cctype>
#include <mutex>

#include <curl/curl.h>

#include "platform/http_plugin.hpp"

namespace {

using platform::http::response;
namespace api = platform::http::plugin_api;

void global_init() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

size_t write_body(char* data, size_t size, size_t count, void* target) {
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

size_t write_header(char* data, size_t size, size_t count, void* target) {
    std::string line(data, size * count);
    auto colon = line.find(':');
    if (colon != std::string::npos) {
        std::string name = line.substr(0, colon);
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
        std::string value = line.substr(colon + 1);
        auto first = value.find_first_not_of(" \t");
        auto last = value.find_last_not_of(" \t\r\n");
        value = first == std::string::npos ? "" : value.substr(first, last - first + 1);
        static_cast<response*>(target)->headers.emplace_back(std::move(name), std::move(value));
    }
    return size * count;
}

std::string url_encode(const std::string& text) {
    global_init();
    char* escaped = curl_easy_escape(nullptr, text.data(), static_cast<int>(text.size()));
    std::string out = escaped ? escaped : "";
    curl_free(escaped);
    return out;
}

std::optional<std::string> url_decode(const std::string& text) {
    global_init();
    int length = 0;
    char* decoded = curl_easy_unescape(nullptr, text.data(), static_cast<int>(text.size()), &length);
    if (!decoded) return std::nullopt;
    std::string out(decoded, static_cast<size_t>(length));
    curl_free(decoded);
    return out;
}

std::optional<long long> http_date(const std::string& text) {
    const time_t seconds = curl_getdate(text.c_str(), nullptr);
    if (seconds < 0) return std::nullopt;
    return static_cast<long long>(seconds);
}

void* open_session() {
    global_init();
    return curl_easy_init();
}

void close_session(void* session) { curl_easy_cleanup(static_cast<CURL*>(session)); }

bool perform(void* session, const api::request& what, response& answer, std::string& error) {
    CURL* curl = static_cast<CURL*>(session);
    // Reset the request but keep the connection cache, so a pull of many pages uses one connection.
    curl_easy_reset(curl);
    curl_slist* headers = nullptr;
    if (!what.content_type.empty()) headers = curl_slist_append(headers, ("Content-Type: " + what.content_type).c_str());
    if (!what.bearer.empty()) headers = curl_slist_append(headers, ("Authorization: Bearer " + what.bearer).c_str());
    if (what.extra_headers)
        for (const auto& [name, value] : *what.extra_headers)
            headers = curl_slist_append(headers, (name + ": " + value).c_str());
    headers = curl_slist_append(headers, "Accept: application/json");

    const std::string& method = what.method;
    curl_easy_setopt(curl, CURLOPT_URL, what.url.c_str());
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
    if (method == "GET") curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    if (what.body) {
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, what.body->data());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(what.body->size()));
    } else if (method == "POST" || method == "PATCH" || method == "PUT") {
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, "");
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(0));
    }
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, write_body);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer.body);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, write_header);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &answer);
    const long long timeout = what.timeout.count();
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout));
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(std::min<long long>(timeout, 10000)));
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(curl, CURLOPT_VERBOSE, 0L);

    const CURLcode result = curl_easy_perform(curl);
    curl_slist_free_all(headers);
    if (result != CURLE_OK) {
        error = curl_easy_strerror(result);
        return false;
    }
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answer.status);
    return true;
}

const api::table operations{url_encode, url_decode, http_date, open_session, close_session, perform};

}  // namespace

extern "C" __attribute__((visibility("default"))) const void* merivane_http_entry() { return &operations; }
