/*
 * Formats each record a sink receives and appends it to the shared log_buffer in a single call, so
 * records from different threads cannot interleave within a line. Both sinks drop the record while
 * `quiet` is set on the writing thread, and both ask failure_of_current_record for traceback
 * lines, which therefore has to run on that same thread during the write.
 */
#include "quennet/record_sinks.hpp"

#include <algorithm>
#include <cctype>
#include <string>

#include <nlohmann/json.hpp>

#include "quennet/failure.hpp"

namespace quennet {

namespace {

// One flag per thread: a quiet_scope on the sending thread leaves records from other threads
// collected.
thread_local bool quiet = false;

std::string level_name(spdlog::level::level_enum level) {
    auto name = spdlog::level::to_string_view(level);
    std::string upper(name.data(), name.size());
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
    return upper;
}

std::string text_of(spdlog::string_view_t view) { return std::string(view.data(), view.size()); }

}  // namespace

void plain_sink::sink_it_(const spdlog::details::log_msg& record) {
    if (quiet) return;
    std::string line = level_name(record.level) + ':' + text_of(record.logger_name) + ':' + text_of(record.payload);
    if (const auto* failure = failure_of_current_record()) {
        for (const auto& traceback_line : failure->traceback()) line += '\n' + traceback_line;
    }
    line += '\n';
    buffer_->append(line);
}

void json_sink::sink_it_(const spdlog::details::log_msg& record) {
    if (quiet) return;
    nlohmann::ordered_json object{
        {"name", text_of(record.logger_name)},
        {"levelname", level_name(record.level)},
        {"message", text_of(record.payload)},
    };
    if (const auto* failure = failure_of_current_record()) {
        std::string traceback;
        for (const auto& line : failure->traceback()) traceback += (traceback.empty() ? "" : "\n") + line;
        object["exc_info"] = traceback;
    }
    // A message need not be valid UTF-8; such bytes become U+FFFD instead of losing the record.
    buffer_->append(object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + '\n');
}

// The earlier value is remembered and put back, so an inner scope that ends inside an outer one
// leaves the thread quiet.
quiet_scope::quiet_scope() : was_quiet_(quiet) { quiet = true; }
quiet_scope::~quiet_scope() { quiet = was_quiet_; }

}  // namespace quennet
