// Every record of every logger while it lives, as the error logger would collect it.
#pragma once

#include <memory>
#include <sstream>
#include <string>

#include <spdlog/sinks/ostream_sink.h>

#include "platform/log.hpp"

namespace test_support {

class collected_log {
public:
    collected_log() : sink_(std::make_shared<spdlog::sinks::ostream_sink_mt>(text_)) {
        sink_->set_pattern("%l %n %v");
        platform::log::shared_sink()->add_sink(sink_);
    }
    ~collected_log() { platform::log::shared_sink()->remove_sink(sink_); }
    collected_log(const collected_log&) = delete;
    collected_log& operator=(const collected_log&) = delete;

    std::string text() const {
        sink_->flush();
        return text_.str();
    }

private:
    std::ostringstream text_;
    std::shared_ptr<spdlog::sinks::ostream_sink_mt> sink_;
};

}  // namespace test_support
