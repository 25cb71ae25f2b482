/*
 * Turns stopwatch figures, alarm times and timer choices into the texts and entries used by the
 * clock. Stopwatch lines get their numbers from seconds_text, and alarm labels are padded by
 * two_digits. A timer is made by looking its text up in the table behind timer_lengths. Nothing
 * here reads a clock: the caller passes the local time in, and alarms and timers are reckoned from
 * it.
 */
#include "program/clock_texts.hpp"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <system_error>

#include "dalvo/texts.hpp"
#include "persk/persk.hpp"

namespace program::clock_texts {

namespace {

constexpr int day_seconds = 24 * 3600;

}  // namespace

std::string seconds_text(double seconds) {
    // Neither NaN nor infinity has an exponent, so both must leave before the parsing below, which
    // relies on finding an 'e'.
    if (std::isnan(seconds)) return "nan";
    if (std::isinf(seconds)) return seconds < 0 ? "-inf" : "inf";
    if (seconds == 0) return std::signbit(seconds) ? "-0.0" : "0.0";

    // The shortest digits that read back as the same value, as d.ddde±x.
    char buffer[64];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, std::abs(seconds),
                                       std::chars_format::scientific);
    if (written.ec != std::errc()) return std::to_string(seconds);
    const std::string scientific(buffer, written.ptr);
    const size_t e = scientific.find('e');
    std::string digits = scientific.substr(0, e);
    if (digits.size() > 1) digits.erase(1, 1);  // the point after the first digit
    const int exponent = std::atoi(scientific.c_str() + e + 1);

    std::string text = std::signbit(seconds) ? "-" : "";
    // The digits now hold no point, so the exponent alone decides where it goes: 12.5 gives "125"
    // with exponent 1, hence two whole digits.
    if (exponent >= -4 && exponent < 16) {
        const int whole_digits = exponent + 1;
        if (whole_digits <= 0) {
            // 0.05 is "5" with exponent -2: whole_digits is -1, so one zero goes between the point
            // and the digit.
            text += "0." + std::string(static_cast<size_t>(-whole_digits), '0') + digits;
        } else if (static_cast<size_t>(whole_digits) >= digits.size()) {
            // 1500 is "15" with exponent 3: four whole digits are needed, so two zeros are filled
            // in before ".0".
            text += digits + std::string(static_cast<size_t>(whole_digits) - digits.size(), '0') + ".0";
        } else {
            text += digits.substr(0, static_cast<size_t>(whole_digits)) + "." +
                    digits.substr(static_cast<size_t>(whole_digits));
        }
        return text;
    }
    text += digits.substr(0, 1);
    if (digits.size() > 1) text += "." + digits.substr(1);
    const std::string power = std::to_string(std::abs(exponent));
    text += std::string("e") + (exponent < 0 ? "-" : "+") + (power.size() < 2 ? "0" : "") + power;
    return text;
}

std::string stopwatch_results(double elapsed, const std::vector<double>& laps) {
    std::string text = "Time: " + seconds_text(elapsed) + " Seconds.\n";
    for (size_t n = 0; n < laps.size(); ++n) {
        text += std::to_string(n + 1) + ": " + seconds_text(laps[n]) + " seconds.\n";
    }
    return text;
}

std::string two_digits(int n) {
    const std::string text = std::to_string(n);
    return text.size() == 1 ? "0" + text : text;
}

persk::alarm_entry alarm_for(int hour, int minute, const platform::tz::local_time& now) {
    using namespace std::chrono;
    // The current minute does not count as passed: at 07:05:30 an alarm for 07:05 still gets
    // today's date.
    const bool passed = hour < now.hour || (hour == now.hour && minute < now.minute);
    // Counting in sys_days lets the added day carry over the end of a month or year, so January
    // 31st becomes February 1st.
    sys_days day = sys_days(year_month_day(year(now.year), month(static_cast<unsigned>(now.month)),
                                           std::chrono::day(static_cast<unsigned>(now.day))));
    if (passed) day += days(1);
    const year_month_day ringing(day);
    const std::string label = two_digits(hour) + ":" + two_digits(minute) + " on " +
                              persk::months.at(static_cast<unsigned>(ringing.month()) - 1) + " " +
                              dalvo::ordinal(static_cast<int>(static_cast<unsigned>(ringing.day())));
    // The entry's fields hold only the time of day; the date stands in the label alone.
    return {label, hour, minute, 0};
}

const std::array<timer_length, 14>& timer_lengths() {
    static const std::array<timer_length, 14> lengths{{
        {"ten seconds", 0, 0, 10},
        {"twenty seconds", 0, 0, 20},
        {"thirty seconds", 0, 0, 30},
        {"a minute", 0, 1, 0},
        {"two minutes", 0, 2, 0},
        {"three minutes", 0, 3, 0},
        {"four minutes", 0, 4, 0},
        {"five minutes", 0, 5, 0},
        {"ten minutes", 0, 10, 0},
        {"fifteen minutes", 0, 15, 0},
        {"thirty minutes", 0, 30, 0},
        {"an hour", 1, 0, 0},
        {"two hours", 2, 0, 0},
        {"three hours", 3, 0, 0},
    }};
    return lengths;
}

std::optional<persk::alarm_entry> timer_for(const std::string& text, const platform::tz::local_time& now) {
    for (const timer_length& length : timer_lengths()) {
        if (text != length.text) continue;
        // Wall-clock arithmetic: the end may fall on the next day, which the entry does not hold.
        const int end = (now.hour * 3600 + now.minute * 60 + now.second + length.hours * 3600 +
                         length.minutes * 60 + length.seconds) %
                        day_seconds;
        return persk::alarm_entry{"Timer for " + text, end / 3600, end / 60 % 60, end % 60};
    }
    return std::nullopt;
}

}  // namespace program::clock_texts
