#include "fakes/fake_server.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <ctime>
#include <deque>
#include <random>
#include <set>
#include <stdexcept>
#include <thread>

#include <httplib.h>

namespace fakes {

namespace {

// "Tue, 05 Mar 2024 09:15:02 GMT"
std::string http_date_now() {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    // gmtime_r fills a local struct, where std::gmtime may share one buffer between fakes on
    // several threads.
    gmtime_r(&now, &parts);
    char text[64];
    std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &parts);
    return text;
}

// A 403 as Google writes it: the reason tells a rate limit from a refusal.
nlohmann::json google_403(const std::string& domain, const std::string& reason, const std::string& message) {
    // The extra pair of braces makes `errors` a list holding one object; without it nlohmann::json
    // would build the object alone.
    return {{"error",
             {{"errors", {{{"domain", domain}, {"reason", reason}, {"message", message}}}},
              {"code", 403},
              {"message", message}}}};
}

}  // namespace

// `port` is set before the thread starts, so it is read without the lock; `ended` is atomic
// because the thread sets it while start polls it. The fields declared below the mutex are guarded
// by it.
struct fake_server::impl {
    httplib::Server server;
    std::thread thread;
    int port = 0;
    std::atomic<bool> ended{false};

    mutable std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;
    std::vector<recorded_request> requests;
    // `after` counts the matching requests still to be let through, and `times` those that fail
    // after them.
    struct planned {
        fault kind;
        int times;
        std::string prefix;
        int after;
    };
    std::deque<planned> faults;
    std::vector<std::string> silent;  // path prefixes
    std::chrono::milliseconds hang_time{10000};
    std::optional<int> retry_after = 1;
    std::string raw_answer;
    // None means the current time, an empty text means that route sets no Date header, and other
    // text is sent as it stands.
    std::optional<std::string> date;
    std::map<std::string, bool> tokens;  // access token -> still valid
    unsigned long counter = 0;
};

// An absent parameter and an empty one both give an empty text; has_param tells them apart.
std::string recorded_request::param(const std::string& name) const {
    auto found = params.find(name);
    return found == params.end() ? std::string() : found->second;
}

bool recorded_request::has_param(const std::string& name) const { return params.count(name) > 0; }

// route stores header names in lower case, so ask for `authorization`, not `Authorization`.
std::string recorded_request::header(const std::string& name) const {
    auto found = headers.find(name);
    return found == headers.end() ? std::string() : found->second;
}

// Throws nlohmann::json::parse_error if the body is not JSON, and so for an empty one.
nlohmann::json recorded_request::json() const { return nlohmann::json::parse(body); }

fake_server::fake_server() : impl_(std::make_unique<impl>()) {
    // One connection may carry a whole pull, however many pages it has.
    impl_->server.set_keep_alive_max_count(100000);
    impl_->server.set_keep_alive_timeout(30);
}

fake_server::~fake_server() { stop(); }

// Binding comes before the thread, so the port is known by the time start returns. The wait ends
// when the server is running or listen_after_bind has come back; without `ended` a failed listen
// would leave the loop turning for ever.
void fake_server::start() {
    impl_->port = impl_->server.bind_to_any_port("127.0.0.1");
    if (impl_->port <= 0) throw std::runtime_error("the fake server could not bind to 127.0.0.1");
    impl_->thread = std::thread([this] {
        impl_->server.listen_after_bind();
        impl_->ended = true;
    });
    while (!impl_->server.is_running() && !impl_->ended) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (impl_->ended) throw std::runtime_error("the fake server could not listen");
}

// May run twice, from a derived destructor and from this class's own, hence the joinable test.
// `stopping` is set and announced first, since silent and hanging requests wait on `wake` and the
// thread cannot be joined until they return; a silent one has no time limit.
void fake_server::stop() {
    {
        std::lock_guard lock(impl_->mutex);
        impl_->stopping = true;
    }
    impl_->wake.notify_all();
    impl_->server.stop();
    if (impl_->thread.joinable()) impl_->thread.join();
}

int fake_server::port() const { return impl_->port; }

std::string fake_server::address() const { return "http://127.0.0.1:" + std::to_string(impl_->port); }

// Faults queue up, and the first whose prefix fits decides. With times 2 and after 1, the first
// matching request is served, the second and third fail, and the fourth is served again.
void fake_server::fail_next(fault kind, int times, const std::string& path_prefix, int after) {
    std::lock_guard lock(impl_->mutex);
    impl_->faults.push_back({kind, times, path_prefix, after});
}

void fake_server::go_silent(const std::string& path_prefix) {
    std::lock_guard lock(impl_->mutex);
    impl_->silent.push_back(path_prefix);
}

void fake_server::set_hang_time(std::chrono::milliseconds time) {
    std::lock_guard lock(impl_->mutex);
    impl_->hang_time = time;
}

void fake_server::set_retry_after(std::optional<int> seconds) {
    std::lock_guard lock(impl_->mutex);
    impl_->retry_after = seconds;
}

void fake_server::set_raw_answer(std::string body) {
    std::lock_guard lock(impl_->mutex);
    impl_->raw_answer = std::move(body);
}

void fake_server::set_date(std::optional<std::string> http_date) {
    std::lock_guard lock(impl_->mutex);
    impl_->date = std::move(http_date);
}

std::vector<recorded_request> fake_server::requests() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->requests;
}

// requests takes the lock and returns a copy, so the mutex must not be held here: a thread cannot
// lock a std::mutex twice. rfind from position 0 tests for the prefix.
std::vector<recorded_request> fake_server::requests_to(const std::string& method, const std::string& prefix) const {
    std::vector<recorded_request> out;
    for (auto& request : requests())
        if (request.method == method && request.path.rfind(prefix, 0) == 0) out.push_back(request);
    return out;
}

void fake_server::clear_requests() {
    std::lock_guard lock(impl_->mutex);
    impl_->requests.clear();
}

// Requests on a kept-alive connection share the client's port, so ports 50001, 50001 and 50002
// make two connections. Just the requests recorded since clear_requests count.
std::size_t fake_server::connections() const {
    std::set<int> ports;
    for (const auto& request : requests()) ports.insert(request.remote_port);
    return ports.size();
}

std::string fake_server::issue_access_token() {
    std::lock_guard lock(impl_->mutex);
    std::string token = "access-" + std::to_string(++impl_->counter) + "-" + random_text(16);
    impl_->tokens[token] = true;
    return token;
}

void fake_server::expire_access_tokens() {
    std::lock_guard lock(impl_->mutex);
    for (auto& [token, valid] : impl_->tokens) valid = false;
}

bool fake_server::access_token_valid(const std::string& token) const {
    std::lock_guard lock(impl_->mutex);
    auto found = impl_->tokens.find(token);
    return found != impl_->tokens.end() && found->second;
}

// On false the 401 is already written, so the handler must return and leave the response alone. A
// missing header, another scheme and an unknown or expired token are answered alike.
bool fake_server::authorised(const httplib::Request& request, httplib::Response& response) {
    std::string header = request.get_header_value("Authorization");
    const std::string scheme = "Bearer ";
    if (header.rfind(scheme, 0) == 0 && access_token_valid(header.substr(scheme.size()))) return true;
    send_json(response, {{"error", {{"code", 401}, {"status", "UNAUTHENTICATED"}, {"message", "Invalid Credentials"}}}},
              401);
    return false;
}

void fake_server::send_json(httplib::Response& response, const nlohmann::json& body, int status) {
    response.status = status;
    // As the services label it; it also keeps the fake from compressing what it sends.
    response.set_content(body.dump(), "application/json; charset=UTF-8");
}

std::string fake_server::random_text(std::size_t length) {
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937 generator{std::random_device{}()};
    // sizeof counts the closing zero, so the last index is 37 - 2 = 35, the digit 9. The generator
    // is one per thread because handlers may call this at the same time.
    std::uniform_int_distribution<std::size_t> pick(0, sizeof(letters) - 2);
    std::string out(length, ' ');
    for (char& c : out) c = letters[pick(generator)];
    return out;
}

// The handler is moved into the wrapper, which outlives this call. A request that matches no route
// does not reach a wrapper and so is not recorded.
void fake_server::route(const std::string& method, const std::string& pattern, handler serve) {
    auto wrapped = [this, serve = std::move(serve)](const httplib::Request& request, httplib::Response& response) {
        recorded_request record;
        record.method = request.method;
        record.path = request.path;
        for (const auto& [name, value] : request.params) record.params.emplace(name, value);
        for (const auto& [name, value] : request.headers) {
            std::string lower = name;
            std::transform(lower.begin(), lower.end(), lower.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            record.headers[lower] = value;
        }
        record.body = request.body;
        record.remote_port = request.remote_port;

        {
            std::unique_lock lock(impl_->mutex);
            const bool silent = std::any_of(impl_->silent.begin(), impl_->silent.end(), [&](const std::string& prefix) {
                return request.path.rfind(prefix, 0) == 0;
            });
            if (silent) {
                impl_->requests.push_back(record);
                // wait gives the mutex up while it sleeps; otherwise one silent request would
                // block the others and stop. The request is recorded before that, so a test can
                // see that it came.
                impl_->wake.wait(lock, [this] { return impl_->stopping; });
                return;
            }
        }
        std::optional<fault> planned;
        std::chrono::milliseconds hang_time;
        std::optional<int> retry_after;
        std::string raw_answer;
        {
            std::lock_guard lock(impl_->mutex);
            impl_->requests.push_back(record);
            for (auto it = impl_->faults.begin(); it != impl_->faults.end(); ++it) {
                if (request.path.rfind(it->prefix, 0) != 0) continue;
                // A fitting fault ends the search even while it is still counting down, so a later
                // fault for the same path waits its turn.
                if (it->after > 0) {
                    --it->after;
                    break;
                }
                planned = it->kind;
                // The count is lowered before the test, so a fault planned with times 0 still
                // strikes once. erase makes `it` invalid, hence the break right after.
                if (--it->times <= 0) impl_->faults.erase(it);
                break;
            }
            hang_time = impl_->hang_time;
            retry_after = impl_->retry_after;
            if (planned == fault::raw_answer) raw_answer = impl_->raw_answer;
            if (!impl_->date || !impl_->date->empty()) response.set_header("Date", impl_->date ? *impl_->date : http_date_now());
        }
        // No lock is held here, as handlers call authorised and issue_access_token, which take it.
        // With a fault the handler is not called, so its data stays unchanged and the access token
        // is not checked.
        if (!planned) return serve(request, response);
        switch (*planned) {
            case fault::throttled:
            case fault::unavailable: {
                const bool throttled = *planned == fault::throttled;
                if (retry_after) response.set_header("Retry-After", std::to_string(*retry_after));
                send_json(response,
                          {{"error", {{"code", throttled ? 429 : 503},
                                      {"message", throttled ? "Rate Limit Exceeded" : "Service Unavailable"}}}},
                          throttled ? 429 : 503);
                return;
            }
            case fault::raw_answer:
                response.status = 200;
                response.set_content(raw_answer, "application/json; charset=UTF-8");
                return;
            // The 403 cases share a status, so a client has to read `reason` to tell them apart.
            case fault::rate_limit_exceeded:
                return send_json(response, google_403("usageLimits", "rateLimitExceeded", "Rate Limit Exceeded"), 403);
            case fault::user_rate_limit_exceeded:
                return send_json(response,
                                 google_403("usageLimits", "userRateLimitExceeded", "User Rate Limit Exceeded"), 403);
            case fault::quota_exceeded:
                return send_json(response, google_403("usageLimits", "quotaExceeded", "Calendar usage limits exceeded."),
                                 403);
            case fault::forbidden:
                return send_json(response, google_403("global", "forbidden", "Forbidden"), 403);
            case fault::status_500:
                send_json(response, {{"error", {{"code", 500}, {"message", "Backend Error"}}}}, 500);
                return;
            // The body stops inside a string, so parsing fails although the status reports
            // success.
            case fault::malformed_json:
                response.status = 200;
                response.set_content("{\"items\": [{\"id\": \"cut", "application/json");
                return;
            case fault::hang: {
                std::unique_lock lock(impl_->mutex);
                // Ends after hang_time, or as soon as stop is called, so that a test need not wait
                // out the rest.
                impl_->wake.wait_for(lock, hang_time, [this] { return impl_->stopping; });
                send_json(response, {{"error", "too late"}}, 504);
                return;
            }
        }
    };
    if (method == "GET")
        impl_->server.Get(pattern, wrapped);
    else if (method == "POST")
        impl_->server.Post(pattern, wrapped);
    else if (method == "PATCH")
        impl_->server.Patch(pattern, wrapped);
    else if (method == "PUT")
        impl_->server.Put(pattern, wrapped);
    else if (method == "DELETE")
        impl_->server.Delete(pattern, wrapped);
    else
        throw std::invalid_argument("the fake server serves no method " + method);
}

}  // namespace fakes
