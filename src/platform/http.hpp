// HTTPS: form posts and JSON requests over one reusable connection, certificate checks on,
// a timeout on every call, and all of them cut off at once when the program ends. Nothing here logs a body, a header or a query string, so no token,
// code or secret can reach the log.
#pragma once

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace platform::http {

// No answer: the connection failed, timed out, or a certificate was refused.
struct network_error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

using fields = std::vector<std::pair<std::string, std::string>>;

struct response {
    long status = 0;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;  // names lower-cased
    bool ok() const { return status >= 200 && status < 300; }
};

std::string url_encode(const std::string& text);
// Percent-decoding ("+" stays); empty when the text cannot be decoded.
std::optional<std::string> url_decode(const std::string& text);
// A date as HTTP writes it ("Tue, 05 Mar 2024 09:15:02 GMT"); empty when the text is none.
std::optional<std::chrono::system_clock::time_point> http_date(const std::string& text);
// "a=1&b=2", each name and value encoded.
std::string form_encode(const fields& form);
// `url` with the query `form` appended ("?" or "&").
std::string with_query(const std::string& url, const fields& query);

// Cuts off every request in progress at once and refuses new ones (network_error), so that no
// service, however slow or silent, holds the end of the program.
void end_requests();
// Requests may be made again: a new main window in the same process (as tests build) starts a new run.
void allow_requests();
bool requests_ended();

// One connection kept open across calls. Not shared between threads.
class session {
public:
    explicit session(std::chrono::milliseconds timeout = std::chrono::seconds(30));
    ~session();
    session(const session&) = delete;
    session& operator=(const session&) = delete;

    // POST application/x-www-form-urlencoded (UTF-8).
    response post_form(const std::string& url, const fields& form);
    // A JSON request; `body` is sent as application/json when present; `bearer` as the
    // Authorization header when not empty.
    response request(const std::string& method, const std::string& url,
                     const std::optional<std::string>& body = std::nullopt,
                     const std::string& bearer = {}, const fields& extra_headers = {});

private:
    response perform(const std::string& method, const std::string& url, const std::string* body,
                     const std::string& content_type, const std::string& bearer, const fields& extra_headers);
    void* curl_;  // the client's connection
    std::chrono::milliseconds timeout_;
};

// A one-off form post on a fresh connection; throws network_error when no answer came.
response post_form(const std::string& url, const fields& form,
                   std::chrono::milliseconds timeout = std::chrono::seconds(30));

}  // namespace platform::http
