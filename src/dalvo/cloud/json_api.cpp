/*
 * Sends JSON requests with a bearer token and reads their answers. `call` builds on `send`, which
 * repeats throttled or failed requests; each of those tries passes through send_authorised, which
 * refreshes a refused token once, and send_once, which borrows a connection from the idle list.
 * Two locks are involved: one per client for its idle connections, and one for the whole program,
 * with a flag that ends the waits between retries. The free functions turn answers into JSON,
 * dates, waits or errors, and serve the sign-ins with query parsing and random text.
 */
#include "dalvo/cloud/json_api.hpp"

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <ctime>
#include <random>

#include "dalvo/bounded_json.hpp"
#include "dalvo/cloud/cloud_error.hpp"
#include "platform/log.hpp"

namespace dalvo::cloud {

namespace http = platform::http;

namespace {

// For log lines and error messages, which are to show the address without the values in its query.
std::string without_query(const std::string& url) { return url.substr(0, url.find_first_of("?#")); }

// Plus signs become spaces before the percent codes are decoded; the other way round, an encoded
// plus would be lost too. "a+b%2Bc" gives "a b+c". Text that cannot be decoded is returned with
// only its plus signs replaced.
std::string url_decode(const std::string& text) {
    std::string spaced = text;
    for (char& c : spaced)
        if (c == '+') c = ' ';
    return http::url_decode(spaced).value_or(spaced);
}

// The comparison is exact and the callers here ask in lower case, so the response has to hold its
// header names that way. The pointer is valid only as long as `answer` is.
const std::string* header(const http::response& answer, const std::string& name) {
    for (const auto& [key, value] : answer.headers)
        if (key == name) return &value;
    return nullptr;
}

// A date as HTTP writes it ("Tue, 05 Mar 2024 09:15:02 GMT").
std::optional<time_point> http_date(const std::string& text) { return http::http_date(text); }

// Google answers a rate limit also as 403, told apart from a refusal only by the reason it gives.
bool rate_limited(const http::response& answer) {
    if (answer.status != 403) return false;
    // A body without the expected error list makes `at` throw; the 403 then counts as a real
    // refusal and is not retried.
    try {
        const nlohmann::json body = parse_json(answer.body, "a 403 answer");
        for (const nlohmann::json& error : body.at("error").at("errors")) {
            if (!error.is_object() || !error.contains("reason") || !error["reason"].is_string()) continue;
            const std::string& reason = error["reason"].get_ref<const std::string&>();
            if (reason == "rateLimitExceeded" || reason == "userRateLimitExceeded") return true;
        }
    } catch (const std::exception&) {
    }
    return false;
}

bool throttled_or_out(const http::response& answer) {
    const long status = answer.status;
    return status == 429 || status == 500 || status == 502 || status == 503 || status == 504 || rate_limited(answer);
}

std::chrono::milliseconds wait_before_retry(const http::response& answer, const retry_policy& policy, int attempt) {
    // With a first wait of 1 s, attempts 0, 1 and 2 wait 1, 2 and 4 s. The exponent stops at 16 to
    // keep the multiplication from overflowing at high retry counts.
    std::chrono::milliseconds wait = policy.first_wait * (1LL << std::min(attempt, 16));
    // What the service asks for replaces the doubled wait even when it is shorter, but the cap
    // still applies: 120 s asked under a cap of 30 s waits 30 s.
    if (auto asked = retry_after(answer)) wait = *asked;
    return std::clamp(wait, std::chrono::milliseconds(0), policy.longest_wait);
}

// The waits between retries, ended all at once when the program ends.
std::mutex waits_mutex;
std::condition_variable waits_ended;
// Guarded by waits_mutex, and never set back to false.
bool no_more_waiting = false;

// False when the wait was cut short because the program is ending.
bool wait_for_retry(std::chrono::milliseconds wait) {
    std::unique_lock lock(waits_mutex);
    // The condition is checked before sleeping, so a wait that begins after the end was announced
    // returns at once. wait_for gives the condition's value, hence the negation: true means the
    // full time has passed.
    return !waits_ended.wait_for(lock, wait, [] { return no_more_waiting; });
}

}  // namespace

json_api::json_api(std::string service, std::shared_ptr<token_source> tokens, std::chrono::milliseconds timeout)
    : service_(std::move(service)), tokens_(std::move(tokens)), timeout_(timeout) {}

std::unique_ptr<http::session> json_api::take_connection() {
    {
        std::lock_guard lock(idle_mutex_);
        if (!idle_.empty()) {
            auto connection = std::move(idle_.back());
            idle_.pop_back();
            return connection;
        }
    }
    // Made outside the lock, so other threads can take or return connections meanwhile.
    return std::make_unique<http::session>(timeout_);
}

void json_api::give_back(std::unique_ptr<http::session> connection) {
    // A few are kept for the next calls; more than that only ever ran side by side.
    constexpr std::size_t kept = 4;
    std::lock_guard lock(idle_mutex_);
    // When five calls finish side by side, four connections are kept and the fifth is closed with
    // its owner.
    if (idle_.size() < kept) idle_.push_back(std::move(connection));
}

http::response json_api::send_once(const api_request& request, const std::string& token) {
    std::optional<std::string> body;
    // Bytes that are not valid UTF-8 are replaced; by default `dump` would throw on them, and not
    // as a cloud_error.
    if (request.body) body = request.body->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    try {
        auto connection = take_connection();
        auto answer = connection->request(request.method, http::with_query(request.url, request.query), body, token,
                                          request.headers);
        // Reached for an answer of any status. After a network_error this is skipped, so a broken
        // connection never gets back into the idle list.
        give_back(std::move(connection));
        return answer;
    } catch (const http::network_error& failure) {
        // The connection goes with the failed request.
        throw cloud_error(service_ + ": no answer: " + failure.what());
    }
}

http::response json_api::send(const api_request& request) {
    // `attempt` counts the retries already made, so 3 retries mean up to 4 tries; the default of 0
    // returns the first answer.
    for (int attempt = 0;; ++attempt) {
        auto answer = send_authorised(request);
        // When the retries are used up, the last answer is returned as it is, not thrown; `call`
        // makes an error of it.
        if (!throttled_or_out(answer) || attempt >= request.retry.retries) return answer;
        const auto wait = wait_before_retry(answer, request.retry, attempt);
        platform::log::get("cloud")->debug("{}: {} {} answered {}; try {} of {} in {} ms", service_, request.method,
                                           without_query(request.url), answer.status, attempt + 2,
                                           request.retry.retries + 1, wait.count());
        // No lock is held here: other calls of this client go on meanwhile.
        if (!wait_for_retry(wait)) return answer;
    }
}

http::response json_api::send_authorised(const api_request& request) {
    auto answer = send_once(request, tokens_->access_token());
    if (answer.status != 401) return answer;
    // The token ran out (or was revoked) before we knew: one refresh, one more try.
    platform::log::get("cloud")->debug("{}: {} {} refused the token; refreshing once", service_, request.method,
                                       without_query(request.url));
    // If this throws, the request ends there. Otherwise the token is asked for again, as the old
    // one was refused, and a second 401 goes back to the caller.
    tokens_->refresh();
    return send_once(request, tokens_->access_token());
}

nlohmann::json json_api::call(const api_request& request, std::optional<time_point>* answered_at) {
    auto answer = send(request);
    // Set before the status is checked, so the caller has the service's clock even when the next
    // lines throw.
    if (answered_at) *answered_at = answer_date(answer);
    std::string what = service_ + ": " + request.method + " " + without_query(request.url);
    if (!answer.ok()) throw refusal(answer, what);
    return parse_answer(answer, what);
}

nlohmann::json parse_json(const std::string& text, const std::string& what) {
    try {
        nlohmann::json result;
        bounded_parser<nlohmann::json> parser(result, deepest_answer);
        // The last argument makes the parser strict: text after the JSON value is an error. A
        // parse that returns false and one that throws both end in the cloud_error below.
        if (nlohmann::json::sax_parse(text, &parser, nlohmann::json::input_format_t::json, true)) return result;
    } catch (const nlohmann::json::exception&) {
    }
    throw cloud_error(what + ": not readable JSON");
}

nlohmann::json parse_answer(const http::response& answer, const std::string& what) {
    if (answer.body.empty()) return nullptr;
    try {
        return parse_json(answer.body, what);
    } catch (const cloud_error& failure) {
        // parse_json knows only the text, so the status is added here for whoever handles the
        // error.
        throw cloud_error(failure.what(), answer.status);
    }
}

std::optional<time_point> answer_date(const http::response& answer) {
    const std::string* date = header(answer, "date");
    return date ? http_date(*date) : std::nullopt;
}

std::optional<std::chrono::milliseconds> retry_after(const http::response& answer) {
    const std::string* value = header(answer, "retry-after");
    if (!value || value->empty()) return std::nullopt;
    if (std::all_of(value->begin(), value->end(), [](unsigned char c) { return std::isdigit(c) != 0; })) {
        // Nine digits, at most 999999999, fit even a 32-bit long; a longer number could make
        // std::stol throw.
        if (value->size() > 9) return std::chrono::hours(24);  // longer than any cap
        return std::chrono::seconds(std::stol(*value));
    }
    const auto when = http_date(*value);
    if (!when) return std::nullopt;
    // Measured against this machine's clock, so a difference from the service's clock goes into
    // the wait. A date already past gives 0, which means retry at once.
    const auto from_now = std::chrono::duration_cast<std::chrono::milliseconds>(*when - std::chrono::system_clock::now());
    return std::max(from_now, std::chrono::milliseconds(0));
}

void end_retry_waits() {
    {
        // Setting the flag under the lock keeps a thread that has just checked it, but does not
        // sleep yet, from missing the notification.
        std::lock_guard lock(waits_mutex);
        no_more_waiting = true;
    }
    waits_ended.notify_all();
}

cloud_error refusal(const http::response& answer, const std::string& what) {
    // Only the service's error word goes into the message: bodies may echo what was sent.
    std::string word;
    // Three shapes are read: {"error": "invalid_grant"}, an object with a text as `code`, and one
    // such as {"code": 404, "status": "NOT_FOUND"}, where the numeric code is passed over for the
    // status. An unreadable body leaves the word empty, and the message then has the status number
    // alone.
    try {
        auto body = parse_json(answer.body, what);
        const auto& error = body.at("error");
        if (error.is_string())
            word = error.get<std::string>();
        else if (error.contains("code") && error["code"].is_string())
            word = error["code"].get<std::string>();
        else if (error.contains("status") && error["status"].is_string())
            word = error["status"].get<std::string>();
    } catch (const std::exception&) {
    }
    std::string message = what + ": refused with status " + std::to_string(answer.status);
    if (!word.empty()) message += " (" + word + ")";
    // The words are checked beside the status because OAuth reports an invalid grant with status
    // 400, not 401.
    if (answer.status == 401 || word == "invalid_grant" || word == "invalid_client" || word == "unauthorized_client")
        return auth_error(message, answer.status);
    return cloud_error(message, answer.status);
}

http::fields query_of(const std::string& address) {
    http::fields out;
    auto mark = address.find('?');
    if (mark == std::string::npos) return out;
    std::string query = address.substr(mark + 1);
    query = query.substr(0, query.find('#'));
    size_t start = 0;
    // The loop also runs when `start` equals the size, as after a trailing "&"; that part is empty
    // and skipped, and the next step ends the loop.
    while (start <= query.size()) {
        size_t end = query.find('&', start);
        if (end == std::string::npos) end = query.size();
        std::string part = query.substr(start, end - start);
        if (!part.empty()) {
            // Splits at the first "=" and decodes afterwards, so values may contain either
            // separator: "a=1&b&c=x%26y=z" gives a: "1", b: "" and c: "x&y=z".
            auto equals = part.find('=');
            if (equals == std::string::npos)
                out.emplace_back(url_decode(part), "");
            else
                out.emplace_back(url_decode(part.substr(0, equals)), url_decode(part.substr(equals + 1)));
        }
        start = end + 1;
    }
    return out;
}

std::string random_state() {
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device source;
    // The bounds are inclusive and sizeof counts the closing zero: 62 letters make 63 bytes, so
    // the last valid index is 61.
    std::uniform_int_distribution<size_t> pick(0, sizeof(letters) - 2);
    std::string state(30, ' ');
    for (char& c : state) c = letters[pick(source)];
    return state;
}

// Follows the system clock, so the value can jump when that clock is set.
long long now_seconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace dalvo::cloud
