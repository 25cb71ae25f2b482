/*
 * Turns the current UTC time into text with six fraction digits, and such text back into
 * microseconds since the epoch, so that times within one second still compare in order.
 */
#include "fakes/fake_time.hpp"

#include <cctype>
#include <chrono>
#include <cstdio>
#include <ctime>

namespace fakes {

std::string now_rfc3339() {
    auto now = std::chrono::system_clock::now();
    auto micros = std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count();
    std::time_t seconds = static_cast<std::time_t>(micros / 1000000);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%06lldZ", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<long long>(micros % 1000000));
    return text;
}

long long rfc3339_micros(const std::string& text) {
    std::tm utc{};
    int consumed = 0;
    // %n stores how many characters were read but is not counted in the result, so six means that
    // the whole date and time were found.
    if (std::sscanf(text.c_str(), "%d-%d-%dT%d:%d:%d%n", &utc.tm_year, &utc.tm_mon, &utc.tm_mday, &utc.tm_hour,
                    &utc.tm_min, &utc.tm_sec, &consumed) != 6)
        return -1;
    utc.tm_year -= 1900;
    utc.tm_mon -= 1;
    long long micros = static_cast<long long>(timegm(&utc)) * 1000000;
    std::string rest = text.substr(static_cast<size_t>(consumed));
    if (!rest.empty() && rest[0] == '.') {
        std::string digits;
        for (size_t i = 1; i < rest.size() && std::isdigit(static_cast<unsigned char>(rest[i])); ++i) digits += rest[i];
        // Pads or cuts the fraction to microseconds: ".5" gives 500000, ".1234567" gives 123456,
        // and a dot without digits gives 0.
        digits = (digits + "000000").substr(0, 6);
        micros += std::stoll(digits);
    }
    return micros;
}

}  // namespace fakes
