// The error logger of the process: it keeps every log record, as a plain line and as JSON, from
// its construction on, and sends them to the maker's error-report page when the user agrees.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include <spdlog/sinks/sink.h>

#include "platform/http.hpp"
#include "quennet/log_buffer.hpp"

namespace quennet {

class tarvin {
public:
    // Starts collecting: every logger of the process, spdlog's default one included, is kept
    // from debug level up.
    tarvin(std::string url, std::string name, std::string version);
    ~tarvin();
    tarvin(const tarvin&) = delete;
    tarvin& operator=(const tarvin&) = delete;

    // Sends Name, Version, Log and Path (the working folder now) as one form post to `url`,
    // waiting a few seconds at most. Never throws, shows or logs anything; the answer is dropped.
    void post() noexcept;
    // The fields that `post` sends, as they stand now.
    platform::http::fields report() const;
    // Whether `url` is an address a report can be posted to: not so while the maker's site is not set.
    bool can_post() const;

    const std::string url;
    const std::string name;
    const std::string version;
    const std::shared_ptr<log_buffer> log;

    static constexpr std::chrono::seconds post_timeout{5};

private:
    std::shared_ptr<spdlog::sinks::sink> plain_;
    std::shared_ptr<spdlog::sinks::sink> json_;
};

}  // namespace quennet
