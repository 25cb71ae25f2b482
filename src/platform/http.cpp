#include "platform/http.hpp"

#include <atomic>
#include <mutex>
#include <set>

#include "platform/http_plugin.hpp"
#include "platform/log.hpp"
#include "platform/plugin.hpp"

namespace platform::http {

namespace {

// The client is loaded at the first request; a client that cannot be loaded is a failed request.
const plugin_api::table& client() {
    try {
        return plugin::kept<plugin_api::table>("http");
    } catch (const plugin::load_error& failure) {
        platform::log::get("http")->warn("{}", failure.what());
        throw network_error(std::string("the HTTP client cannot be loaded: ") + failure.what());
    }
}

// Scheme, host and path only: queries can carry codes and must never reach the log.
std::string loggable(const std::string& url) {
    auto cut = url.find_first_of("?#");
    return url.substr(0, cut);
}

// The connections with a request in progress, so that the end of the program can interrupt each.
// A request registers under the same lock under which the end is declared: none slips through.
std::mutex live_mutex;
std::set<void*> live;
std::atomic<bool> ended{false};

// Holds a connection in `live` while its request runs.
class in_progress {
public:
    explicit in_progress(void* connection) : connection_(connection) {
        std::lock_guard lock(live_mutex);
        if (ended) throw network_error("the program is ending: no request is sent");
        live.insert(connection_);
    }
    ~in_progress() {
        std::lock_guard lock(live_mutex);
        live.erase(connection_);
    }
    in_progress(const in_progress&) = delete;
    in_progress& operator=(const in_progress&) = delete;

private:
    void* connection_;
};

}  // namespace

void end_requests() {
    std::lock_guard lock(live_mutex);
    ended = true;
    // A connection exists only once the client is loaded.
    for (void* connection : live) client().wake(connection);
}

void allow_requests() {
    std::lock_guard lock(live_mutex);
    ended = false;
}

bool requests_ended() { return ended; }

std::string url_encode(const std::string& text) { return client().url_encode(text); }

std::optional<std::string> url_decode(const std::string& text) { return client().url_decode(text); }

std::optional<std::chrono::system_clock::time_point> http_date(const std::string& text) {
    const std::optional<long long> seconds = client().http_date(text);
    if (!seconds) return std::nullopt;
    return std::chrono::system_clock::from_time_t(static_cast<time_t>(*seconds));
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

session::session(std::chrono::milliseconds timeout) : curl_(client().open_session()), timeout_(timeout) {
    if (!curl_) throw network_error("the HTTP client could not be started");
}

session::~session() { client().close_session(curl_); }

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
    const plugin_api::request what{method, url, body, content_type, bearer, &extra_headers, timeout_, &ended};
    response answer;
    std::string error;
    bool answered = false;
    {
        in_progress running(curl_);
        answered = client().perform(curl_, what, answer, error);
    }
    auto log = platform::log::get("http");
    if (!answered) {
        log->debug("{} {} failed: {}", method, loggable(url), error);
        throw network_error(std::string(method) + " " + loggable(url) + ": " + error);
    }
    log->debug("{} {} -> {}", method, loggable(url), answer.status);
    return answer;
}

response post_form(const std::string& url, const fields& form, std::chrono::milliseconds timeout) {
    session one(timeout);
    return one.post_form(url, form);
}

}  // namespace platform::http
