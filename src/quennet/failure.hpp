// Logging a caught failure with its message and the stack at the catch site.
#pragma once

#include <exception>
#include <memory>
#include <string>
#include <vector>

#include <spdlog/logger.h>

namespace quennet {

// Writes an error record `what` that carries the failure: its type, its message and the stack
// where it was caught. Call it inside the catch block.
void log_failure(const std::shared_ptr<spdlog::logger>& logger, const std::string& what, const std::exception& error);

// The failure carried by the record being written on this thread, if any.
struct failure_info {
    std::string type;
    std::string message;
    std::vector<std::string> stack;  // innermost frame first

    // The lines shown under the record: a heading, one line per frame, then "type: message".
    std::vector<std::string> traceback() const;
};
const failure_info* failure_of_current_record();

}  // namespace quennet
