/*
 * Either posts the report or turns it into a text file, depending on can_post. Without a page,
 * as_text flattens the logger's fields once, and keep_in tries to write that text first in the
 * given folder, then in the temporary one. An exception from the first try leads to the second,
 * and the returned message names the file or gives both reasons.
 */
#include "quennet/report.hpp"

#include <chrono>
#include <ctime>
#include <exception>
#include <system_error>

#include "platform/log.hpp"
#include "platform/paths.hpp"
#include "quennet/tarvin.hpp"

namespace quennet {

namespace {

// The report as the page would have had it: the fields one to a line, the log last.
std::string as_text(const tarvin& logger) {
    std::string text;
    std::string log;
    for (const auto& [name, value] : logger.report()) {
        if (name == "Log") {
            log = value;
        } else {
            text += name + ": " + value + "\n";
        }
    }
    return text + "\n" + log;
}

// Named after the time it was kept, so that the reports of several failures stay side by side.
std::filesystem::path keep_in(const std::filesystem::path& folder, const std::string& text) {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(folder, error);
    const std::filesystem::path base = (error ? folder : absolute).lexically_normal();
    // A false from write_new_file moves on to the next number, so three reports within one second
    // end in "", "-2" and "-3". Only a true result or an exception ends the loop.
    for (int number = 1;; ++number) {
        const std::string suffix = number == 1 ? "" : "-" + std::to_string(number);
        const std::filesystem::path file = base / ("error-report-" + std::string(stamp) + suffix + ".txt");
        if (platform::paths::write_new_file(file, text)) return file;
    }
}

}  // namespace

std::optional<std::string> send_or_keep(tarvin& logger, const std::filesystem::path& folder) {
    if (logger.can_post()) {
        logger.post();
        return std::nullopt;
    }
    const std::string why =
        "The error report could not be sent, as there is no error-report page to send it to (the setting site "
        "in merivane.conf names no web site).";
    const std::string text = as_text(logger);
    std::string failures;
    // The temporary folder is looked up inside the try, so a failure to find it is also collected
    // in `failures` rather than thrown to the caller.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            const std::filesystem::path kept =
                keep_in(attempt == 0 ? folder : std::filesystem::temp_directory_path(), text);
            return why + " It was kept in the file " + kept.string() + ", for you to send yourself.";
        } catch (const std::exception& failure) {
            failures += std::string(failures.empty() ? "" : "; ") + failure.what();
        }
    }
    platform::log::get("quennet")->warn("the error report could not be kept: {}", failures);
    return why + " It could not be kept in a file either: " + failures + ".";
}

}  // namespace quennet
