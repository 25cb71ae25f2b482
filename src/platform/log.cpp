/*
 * Hands out named loggers that all write through one shared sink, so a sink attached to it serves
 * every logger created here.
 */
#include "platform/log.hpp"

#include <mutex>

#include <spdlog/spdlog.h>

namespace platform::log {

std::shared_ptr<spdlog::sinks::dist_sink_mt> shared_sink() {
    static auto sink = std::make_shared<spdlog::sinks::dist_sink_mt>();
    return sink;
}

std::shared_ptr<spdlog::logger> get(const std::string& name) {
    static std::mutex mutex;
    // Covers both lookup and registration, because registering a name twice throws.
    std::lock_guard lock(mutex);
    if (auto existing = spdlog::get(name)) return existing;
    auto logger = std::make_shared<spdlog::logger>(name, shared_sink());
    logger->set_level(spdlog::level::debug);
    logger->flush_on(spdlog::level::debug);
    spdlog::register_logger(logger);
    return logger;
}

}  // namespace platform::log
