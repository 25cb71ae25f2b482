// The operations of the HTTPS plugin (libmerivane_http.so, libcurl), behind platform::http.
// Nothing crosses as an exception: a failure comes back as its text.
#pragma once

#include <atomic>
#include <chrono>
#include <optional>
#include <string>

#include "platform/http.hpp"

namespace platform::http::plugin_api {

struct request {
    std::string method;
    std::string url;
    const std::string* body = nullptr;
    std::string content_type;
    std::string bearer;
    const fields* extra_headers = nullptr;
    std::chrono::milliseconds timeout{0};
    // The request gives up as soon as this holds; `wake` makes it look at once.
    const std::atomic<bool>* cut_off = nullptr;
};

struct table {
    std::string (*url_encode)(const std::string& text);
    // Percent-decoding; empty when the client cannot decode.
    std::optional<std::string> (*url_decode)(const std::string& text);
    // Seconds since the epoch of a date as HTTP writes it; empty when it is none.
    std::optional<long long> (*http_date)(const std::string& text);
    // A connection kept across requests; null when the client cannot start.
    void* (*open_session)();
    void (*close_session)(void* session);
    // Interrupts the wait of a request in progress on `session` (from any thread).
    void (*wake)(void* session);
    // The answer, or false with the reason in `error`.
    bool (*perform)(void* session, const request& what, response& answer, std::string& error);
};

}  // namespace platform::http::plugin_api
