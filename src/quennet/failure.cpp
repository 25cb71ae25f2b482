#include "quennet/failure.hpp"

#include <cstdlib>
#include <typeinfo>

#include <cxxabi.h>
#include <execinfo.h>

namespace quennet {

namespace {

// spdlog writes a record to its sinks on the calling thread, so the sinks find the failure here.
thread_local const failure_info* current_failure = nullptr;

std::string demangled(const char* name) {
    int status = 0;
    char* readable = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    std::string out = status == 0 && readable ? readable : name;
    std::free(readable);
    return out;
}

// "module(symbol+0x1f) [0x...]" becomes "symbol in module"; a frame without a name keeps its form.
std::string frame_text(const std::string& raw) {
    auto open = raw.find('(');
    auto plus = raw.find('+', open);
    if (open == std::string::npos || plus == std::string::npos || plus == open + 1) return raw;
    std::string module = raw.substr(0, open);
    if (auto slash = module.rfind('/'); slash != std::string::npos) module = module.substr(slash + 1);
    return demangled(raw.substr(open + 1, plus - open - 1).c_str()) + " in " + module;
}

// The frames from `caller` (a return address in the catch site) outward. Counting frames to skip
// would not do: instrumented and optimised builds differ in how many frames lie between.
std::vector<std::string> stack_from(void* caller) {
    void* frames[64];
    int count = ::backtrace(frames, 64);
    int first = 0;
    while (first < count && frames[first] != caller) ++first;
    if (first == count) first = 0;
    std::vector<std::string> stack;
    char** symbols = ::backtrace_symbols(frames + first, count - first);
    if (!symbols) return stack;
    for (int i = 0; i < count - first; ++i) stack.push_back(frame_text(symbols[i]));
    std::free(symbols);
    return stack;
}

}  // namespace

std::vector<std::string> failure_info::traceback() const {
    std::vector<std::string> lines{"Stack where it was caught (innermost first):"};
    for (size_t i = 0; i < stack.size(); ++i) lines.push_back("  #" + std::to_string(i) + " " + stack[i]);
    lines.push_back(type + ": " + message);
    return lines;
}

const failure_info* failure_of_current_record() { return current_failure; }

[[gnu::noinline]] void log_failure(const std::shared_ptr<spdlog::logger>& logger, const std::string& what,
                                   const std::exception& error) {
    failure_info failure{demangled(typeid(error).name()), error.what(), stack_from(__builtin_return_address(0))};
    current_failure = &failure;
    logger->log(spdlog::level::err, spdlog::string_view_t(what));
    current_failure = nullptr;
}

}  // namespace quennet
