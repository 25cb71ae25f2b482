// What the Google and Microsoft clients share: JSON requests with a bearer token over kept-open
// connections, the one retry after a refused (expired) token, the retries after throttling and
// outages that a caller asks for, reading answers, and the small text helpers of the two sign-ins.
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "dalvo/cloud/cloud_error.hpp"
#include "platform/http.hpp"

namespace dalvo::cloud {

inline constexpr std::chrono::milliseconds default_timeout = std::chrono::seconds(30);

// Where a client gets its access token from.
class token_source {
public:
    virtual ~token_source() = default;
    // A current access token, refreshed first when it is known to have run out.
    virtual std::string access_token() = 0;
    // Gets a new access token; throws auth_error when the service refuses.
    virtual void refresh() = 0;
};

// How a request meets throttling (429, and Google's 403 with the reason rateLimitExceeded or
// userRateLimitExceeded) and outages (500, 502, 503, 504): it is sent again up to
// `retries` times, each time after the wait that the answer's Retry-After asks for, or without one
// after `first_wait` doubled at each try; never after more than `longest_wait`.
struct retry_policy {
    int retries = 0;
    std::chrono::milliseconds longest_wait = std::chrono::seconds(30);
    std::chrono::milliseconds first_wait = std::chrono::seconds(1);
};

// Three retries with the waits capped at 30 s: for worker threads, which nobody waits for.
inline constexpr retry_policy patient{3, std::chrono::seconds(30), std::chrono::seconds(1)};

struct api_request {
    std::string method = "GET";
    std::string url;  // whole address; `query` is appended
    platform::http::fields query;
    std::optional<nlohmann::json> body;
    platform::http::fields headers;
    retry_policy retry = {};  // none unless the caller asks
};

using time_point = std::chrono::system_clock::time_point;

// What a caller of a list asks beyond the list itself.
struct list_call {
    retry_policy retry = {};
    // When given: set to the service's clock (the Date of its first answer), none when it sent none.
    std::optional<time_point>* answered_at = nullptr;
    // When given: set to whether every page came with its list. A page without one (an answer of
    // `{}`) says nothing of what the list holds.
    bool* every_page_listed = nullptr;
};

// One service reached with a bearer token. Safe to call from several threads: each call has a
// connection of its own, so a call made by the user never waits for a slow request of the pull;
// calls one after another reuse the same connection.
class json_api {
public:
    json_api(std::string service, std::shared_ptr<token_source> tokens,
             std::chrono::milliseconds timeout = default_timeout);

    // Sends the request; an answer of 401 refreshes the token once and sends it again, and
    // throttling and outages are met as the request's retry policy says. Throws cloud_error when
    // no answer came, and grant_refused when the token cannot be refreshed any more.
    platform::http::response send(const api_request& request);
    // As `send`, and the 2xx answer read as JSON (null for an empty body); any other answer,
    // or one that is not JSON, throws cloud_error. `answered_at`, when given, gets the answer's Date.
    nlohmann::json call(const api_request& request, std::optional<time_point>* answered_at = nullptr);

private:
    platform::http::response send_once(const api_request& request, const std::string& token);
    platform::http::response send_authorised(const api_request& request);
    std::unique_ptr<platform::http::session> take_connection();
    void give_back(std::unique_ptr<platform::http::session> connection);

    std::string service_;
    std::shared_ptr<token_source> tokens_;
    std::chrono::milliseconds timeout_;
    std::mutex idle_mutex_;  // held only to take or give back a connection, never during a request
    std::vector<std::unique_ptr<platform::http::session>> idle_;
};

// JSON nested deeper than this is refused before it is built: no answer of either service comes
// near it, and a deeper one could exhaust the stack when it is copied.
inline constexpr std::size_t deepest_answer = 32;

// `text` as JSON of at most `deepest_answer` levels; every failure (not JSON, too deep, a number
// out of range) throws cloud_error naming `what`.
nlohmann::json parse_json(const std::string& text, const std::string& what);
// The answer of `what` as JSON (null for an empty body); throws cloud_error when it is not.
nlohmann::json parse_answer(const platform::http::response& answer, const std::string& what);
// The service's clock when it answered: the answer's Date header; none without a readable one.
std::optional<time_point> answer_date(const platform::http::response& answer);
// How long the answer asks us to wait before the next try (its Retry-After, in seconds or as a
// date); none when it does not say.
std::optional<std::chrono::milliseconds> retry_after(const platform::http::response& answer);
// Ends every wait between retries at once, now and later: the program is ending.
void end_retry_waits();
// A cloud_error for an answer that is not 2xx, with the service's error word when it gave one.
cloud_error refusal(const platform::http::response& answer, const std::string& what);
// The query of an address as decoded name/value pairs, in order.
platform::http::fields query_of(const std::string& address);
// A fresh random text for the `state` of a sign-in.
std::string random_state();
// Seconds since the epoch, now.
long long now_seconds();

}  // namespace dalvo::cloud
