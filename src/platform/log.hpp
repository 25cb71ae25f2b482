// The process-wide log. Every logger made here writes to one shared sink, so the error logger
// sees every record of every module.
#pragma once

#include <memory>
#include <string>

#include <spdlog/logger.h>
#include <spdlog/sinks/dist_sink.h>

namespace platform::log {

// The named logger (made on first use) at debug level, writing to the shared sink.
std::shared_ptr<spdlog::logger> get(const std::string& name);
// The shared sink; the error logger adds its own sinks to it.
std::shared_ptr<spdlog::sinks::dist_sink_mt> shared_sink();

}  // namespace platform::log
