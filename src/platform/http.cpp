#include "platform/http.hpp"

#include <algorithm>
#include <cctype>
#include <mutex>

#include <curl/curl.h>

#include "platform/log.hpp"

namespace platform::http {

namespace {

void global_init() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Scheme, host and path only: queries can carry codes and must never reach the log.
std::string loggable(const std::string& url) {
    auto cut = url.find_first_of("?#");
    return url.substr(0, cut);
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

}  // namespace

std::string url_encode(const std::string& text) {
    global_init();
    char* escaped = curl_easy_escape(nullptr, text.data(), static_cast<int>(text.size()));
    std::string out = escaped ? escaped : "";
    curl_free(escaped);
    return out;
}

std::string form_encode(const fields& form) {
    std::string out;
    for (const auto& [name, value] : form) {
        if (!out.empty()) out += '&';
        out += url_encode(name) + '=' + url_encode(value);
    }
    return out;
}

std::string with_query(const std::string& url, const fields& query) {
    if (query.empty()) return url;
    return url + (url.find('?') == std::string::npos ? '?' : '&') + form_encode(query);
}

session::session(std::chrono::milliseconds timeout) : curl_(nullptr), timeout_(timeout) {
    global_init();
    curl_ = curl_easy_init();
    if (!curl_) throw network_error("the HTTP client could not be started");
}

session::~session() { curl_easy_cleanup(static_cast<CURL*>(curl_)); }

response session::post_form(const std::string& url, const fields& form) {
    std::string body = form_encode(form);
    return perform("POST", url, &body, "application/x-www-form-urlencoded; charset=utf-8", {}, {});
}

response session::request(const std::string& method, const std::string& url, const std::optional<std::string>& body,
                          const std::string& bearer, const fields& extra_headers) {
    return perform(method, url, body ? &*body : nullptr, body ? "application/json" : "", bearer, extra_headers);
}

response session::perform(const std::string& method, const std::string& url, const std::string* body,
                          const std::string& content_type, const std::string& bearer, const fields& extra_headers) {
    CURL* curl = static_cast<CURL*>(curl_);
    // Reset the request but keep the connection cache, so a pull of many pages uses one connection.
    curl_easy_reset(curl);
    response answer;
    curl_slist* headers = nullptr;
    if (!content_type.empty()) headers = curl_slist_append(headers, ("Content-Type: " + content_type).c_str());
    if (!bearer.empty()) headers = curl_slist_append(headers, ("Authorization: Bearer " + bearer).c_str());
    for (const auto& [name, value] : extra_headers) headers = curl_slist_append(headers, (name + ": " + value).c_str());
    headers = curl_slist_append(headers, "Accept: application/json");

    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
    if (method == "GET") curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    if (body) {
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body->data());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
    } else if (method == "POST" || method == "PATCH" || method == "PUT") {
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, "");
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(0));
    }
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, write_body);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer.body);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, write_header);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &answer);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout_.count()));
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(std::min<long long>(timeout_.count(), 10000)));
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(curl, CURLOPT_VERBOSE, 0L);

    CURLcode result = curl_easy_perform(curl);
    curl_slist_free_all(headers);
    auto log = platform::log::get("http");
    if (result != CURLE_OK) {
        log->debug("{} {} failed: {}", method, loggable(url), curl_easy_strerror(result));
        throw network_error(std::string(method) + " " + loggable(url) + ": " + curl_easy_strerror(result));
    }
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answer.status);
    log->debug("{} {} -> {}", method, loggable(url), answer.status);
    return answer;
}

response post_form(const std::string& url, const fields& form, std::chrono::milliseconds timeout) {
    session one(timeout);
    return one.post_form(url, form);
}

}  // namespace platform::http
