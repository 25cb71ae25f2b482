/*
 * Cuts a time point down to whole microseconds and writes it as UTC text.
 */
#include "dalvo/sync/utc_text.hpp"

#include <cstdio>

#include <date/date.h>

namespace dalvo {

std::string utc_text(std::chrono::system_clock::time_point when) {
    const auto micros = date::floor<std::chrono::microseconds>(when);
    // Floor rounds towards the past, so the fraction stays 0 to 999999 even before 1970; 2500
    // microseconds become ".002500".
    const auto seconds = date::floor<std::chrono::seconds>(micros);
    std::string text = date::format("%Y-%m-%dT%H:%M:%S", seconds);
    const auto fraction = (micros - seconds).count();
    if (fraction != 0) {
        char digits[24];
        std::snprintf(digits, sizeof digits, ".%06lld", static_cast<long long>(fraction));
        text += digits;
    }
    return text + "Z";
}

std::string utc_text_now() { return utc_text(std::chrono::system_clock::now()); }

}  // namespace dalvo
