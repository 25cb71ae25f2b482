// What the Google and Microsoft clients share: JSON requests with a bearer token over one kept-open
// connection, the one retry after a refused (expired) token, reading answers, and the small text
// helpers of the two sign-ins.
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

struct api_request {
    std::string method = "GET";
    std::string url;  // whole address; `query` is appended
    platform::http::fields query;
    std::optional<nlohmann::json> body;
    platform::http::fields headers;
};

// One service reached with a bearer token. Safe to call from several threads: requests take turns
// on the one connection.
class json_api {
public:
    json_api(std::string service, std::shared_ptr<token_source> tokens,
             std::chrono::milliseconds timeout = default_timeout);

    // Sends the request; an answer of 401 refreshes the token once and sends it again.
    // Throws cloud_error when no answer came.
    platform::http::response send(const api_request& request);
    // As `send`, and the 2xx answer read as JSON (null for an empty body); any other answer,
    // or one that is not JSON, throws cloud_error.
    nlohmann::json call(const api_request& request);

private:
    platform::http::response send_once(const api_request& request, const std::string& token);

    std::string service_;
    std::shared_ptr<token_source> tokens_;
    std::mutex mutex_;
    platform::http::session session_;
};

// The answer of `what` as JSON; throws cloud_error when it is not.
nlohmann::json parse_answer(const platform::http::response& answer, const std::string& what);
// A cloud_error for an answer that is not 2xx, with the service's error word when it gave one.
cloud_error refusal(const platform::http::response& answer, const std::string& what);
// The query of an address as decoded name/value pairs, in order.
platform::http::fields query_of(const std::string& address);
// A fresh random text for the `state` of a sign-in.
std::string random_state();
// Seconds since the epoch, now.
long long now_seconds();

}  // namespace dalvo::cloud
