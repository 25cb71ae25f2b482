// The two forms in which the error logger keeps each record.
#pragma once

#include <memory>
#include <mutex>

#include <spdlog/sinks/base_sink.h>

#include "quennet/log_buffer.hpp"

namespace quennet {

// "LEVEL:logger:message", then the traceback lines when the record carries a failure, then a line end.
class plain_sink final : public spdlog::sinks::base_sink<std::mutex> {
public:
    explicit plain_sink(std::shared_ptr<log_buffer> buffer) : buffer_(std::move(buffer)) {}

protected:
    void sink_it_(const spdlog::details::log_msg& record) override;
    void flush_() override {}

private:
    std::shared_ptr<log_buffer> buffer_;
};

// One JSON object per record ("name", "levelname", "message", and "exc_info" for a failure), then a line end.
class json_sink final : public spdlog::sinks::base_sink<std::mutex> {
public:
    explicit json_sink(std::shared_ptr<log_buffer> buffer) : buffer_(std::move(buffer)) {}

protected:
    void sink_it_(const spdlog::details::log_msg& record) override;
    void flush_() override {}

private:
    std::shared_ptr<log_buffer> buffer_;
};

// While one lives, the records written on its thread are kept out of the buffers: sending the
// report must not add to what it sends.
class quiet_scope {
public:
    quiet_scope();
    ~quiet_scope();
    quiet_scope(const quiet_scope&) = delete;
    quiet_scope& operator=(const quiet_scope&) = delete;

private:
    bool was_quiet_;
};

}  // namespace quennet
