// The common ground of the fake cloud servers: an HTTP server on 127.0.0.1 at a port the system
// picks, running on its own threads inside the test process. It records every request, checks
// bearer tokens, dates its answers as the services do, and can be told to fail the next requests:
// a status 500, throttling (429) or an outage (503) with a Retry-After, Google's 403 answers (its
// two rate limits, and a refusal of another reason), a hang longer than any client timeout, an
// answer that is not JSON, or an answer of a given text; or fall silent.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace fakes {

struct recorded_request {
    std::string method;
    std::string path;  // decoded, without the query
    std::multimap<std::string, std::string> params;  // query and form fields, decoded
    std::map<std::string, std::string> headers;      // names lower-cased
    std::string body;
    int remote_port = 0;

    // The first value of a query or form field; empty when absent.
    std::string param(const std::string& name) const;
    bool has_param(const std::string& name) const;
    // A header by its lower-case name; empty when absent.
    std::string header(const std::string& name) const;
    nlohmann::json json() const;  // the body as JSON
};

enum class fault {
    status_500,
    hang,
    malformed_json,
    throttled,
    unavailable,
    raw_answer,
    rate_limit_exceeded,       // 403, reason rateLimitExceeded: the project's rate
    user_rate_limit_exceeded,  // 403, reason userRateLimitExceeded: one user's rate
    quota_exceeded,            // 403, reason quotaExceeded: the day's quota, not a rate
    forbidden,                 // 403, reason forbidden
};

class fake_server {
public:
    fake_server(const fake_server&) = delete;
    fake_server& operator=(const fake_server&) = delete;
    virtual ~fake_server();

    int port() const;
    std::string address() const;  // "http://127.0.0.1:<port>"

    // The next `times` requests whose path starts with `path_prefix` fail this way, once `after`
    // such requests have gone through.
    void fail_next(fault kind, int times = 1, const std::string& path_prefix = "", int after = 0);
    // From now on every request whose path starts with `path_prefix` is taken and never answered,
    // as a service that stops answering does: it waits until the fake stops.
    void go_silent(const std::string& path_prefix);
    // How long a hanging request waits before it answers (default 10 s; a stopping server ends it at once).
    void set_hang_time(std::chrono::milliseconds time);
    // The Retry-After of throttling and outages, in seconds (default 1); none: no such header.
    void set_retry_after(std::optional<int> seconds);
    // The body of a `raw_answer` fault, sent with status 200 as JSON.
    void set_raw_answer(std::string body);
    // The Date header of every answer (an HTTP date); none: the present, as the services send
    // it; the empty text: no Date header.
    void set_date(std::optional<std::string> http_date);

    std::vector<recorded_request> requests() const;
    // The recorded requests of one method whose path starts with `path_prefix`.
    std::vector<recorded_request> requests_to(const std::string& method, const std::string& path_prefix) const;
    void clear_requests();
    // Distinct client connections among the recorded requests.
    std::size_t connections() const;

    // Bearer tokens: a new valid access token; every token issued so far made to answer 401.
    std::string issue_access_token();
    void expire_access_tokens();
    bool access_token_valid(const std::string& token) const;

protected:
    fake_server();
    using handler = std::function<void(const httplib::Request&, httplib::Response&)>;
    // Serves `pattern` (a regular expression over the path) for `method`, recording each request
    // and applying the planned faults first.
    void route(const std::string& method, const std::string& pattern, handler serve);
    // Starts listening; call once every route is in place.
    void start();
    // Stops serving and waits for the server's threads. Derived fakes call it first in their
    // destructor, so no request runs on a half-destroyed fake.
    void stop();
    // False (after answering 401) when the request has no valid bearer token.
    bool authorised(const httplib::Request& request, httplib::Response& response);
    static void send_json(httplib::Response& response, const nlohmann::json& body, int status = 200);
    // A short random text for ids and secrets.
    static std::string random_text(std::size_t length);

    mutable std::mutex state_;  // guards what the derived fakes keep

private:
    struct impl;
    std::unique_ptr<impl> impl_;
};

}  // namespace fakes
