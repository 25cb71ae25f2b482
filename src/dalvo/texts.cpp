/*
 * Turns numbers into the words and clock texts shown to the user, and joins mixed parts into one
 * string. The clock texts read the shared settings in `persk` at each call, so a changed setting
 * shows in the next text. Durations are split with a rounding-down division, and ordinals look at
 * the last two digits before the last one.
 */
#include "dalvo/texts.hpp"

#include <cmath>
#include <stdexcept>

#include "dalvo/whole_number.hpp"
#include "persk/persk.hpp"

namespace dalvo {

namespace {

std::string two_digits(int n) {
    std::string text = std::to_string(n);
    return text.size() == 1 ? "0" + text : text;
}

// C++ division rounds towards zero; this rounds down, so what is left over is not negative:
// floor_div(-30, 60) is -1, leaving 30.
long long floor_div(long long a, long long b) {
    long long q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

std::string count_words(long long n, const char* one, const char* many) {
    return n == 1 ? std::string(one) : std::to_string(n) + many;
}

}  // namespace

std::string format_time(int hour, int minute, int second, std::optional<bool> show_seconds) {
    const std::string hours = two_digits(hour);
    const std::string minutes = two_digits(minute);
    const bool seconds_shown = show_seconds.value_or(persk::show_seconds);
    const std::string seconds = seconds_shown ? ":" + two_digits(second) : "";
    // Only 12 selects the 12-hour form; any other value gives 24 hours.
    if (persk::format != 12) return hours + ":" + minutes + seconds;
    // Noon is an afternoon hour: 12:30 reads "P.M." so it is not taken for half past midnight.
    if (hour == 0) return "12:" + minutes + seconds + " A.M.";
    if (hour < 12) return hours + ":" + minutes + seconds + " A.M.";
    if (hour == 12) return hours + ":" + minutes + seconds + " P.M.";
    return two_digits(hour - 12) + ":" + minutes + seconds + " P.M.";
}

std::string ordinal(int n) {
    const std::string text = std::to_string(n);
    if (text.size() == 1) {
        if (text == "1") return text + "st";
        if (text == "2") return text + "nd";
        if (text == "3") return text + "rd";
        return text + "th";
    }
    // The last two digits decide before the last one does: 112 gives 12 and so "112th", while 122
    // gives 22 and falls through to "122nd".
    const int last_two = parse_whole(text.substr(text.size() - 2));
    if (last_two >= 10 && last_two <= 20) return text + "th";
    switch (text.back()) {
        case '1': return text + "st";
        case '2': return text + "nd";
        case '3': return text + "rd";
        default: return text + "th";
    }
}

std::string english_time(double seconds) {
    // The bound lies just under the largest long long (about 9.22e18), so the cast below cannot
    // overflow; NaN and infinity are refused too.
    if (!std::isfinite(seconds) || std::fabs(seconds) > 9e18) throw std::invalid_argument("not a number of seconds");
    const long long whole = static_cast<long long>(std::trunc(seconds));
    // 3723 seconds give 62 minutes and 3 seconds, then 1 hour and 2 minutes; zero parts are left
    // out, and a zero duration gives an empty text.
    long long minutes = floor_div(whole, 60);
    const long long secs = whole - minutes * 60;
    const long long hours = floor_div(minutes, 60);
    minutes -= hours * 60;

    std::vector<std::string> parts;
    if (hours > 0) parts.push_back(count_words(hours, "1 hour", " hours"));
    if (minutes > 0) parts.push_back(count_words(minutes, "1 minute", " minutes"));
    if (secs > 0) parts.push_back(count_words(secs, "1 second", " seconds"));
    switch (parts.size()) {
        case 0: return "";
        case 1: return parts[0];
        case 2: return parts[0] + " and " + parts[1];
        default: return parts[0] + ", " + parts[1] + " and " + parts[2];
    }
}

std::string make(std::vector<make_part>& parts) {
    // Equality also compares the kind held, so an empty text and an empty byte string are
    // different parts and each needs its own pass.
    auto remove_first = [&](const make_part& empty) {
        for (auto it = parts.begin(); it != parts.end(); ++it) {
            if (*it == empty) {
                parts.erase(it);
                return;
            }
        }
    };
    remove_first(make_part(std::string()));
    remove_first(make_part(byte_string{}));

    std::size_t first = 0;
    // Checked after the removals, so a backslash behind an empty text counts as leading; it is
    // skipped in the result but stays in `parts`.
    if (!parts.empty() && (parts[0] == make_part("\\") || parts[0] == make_part(byte_string{"\\"}))) first = 1;

    std::string result;
    for (std::size_t i = first; i < parts.size(); ++i) {
        const auto& value = parts[i].value_;
        if (auto text = std::get_if<std::string>(&value)) result += *text;
        else if (auto number = std::get_if<long long>(&value)) result += std::to_string(*number);
        else result += std::get<byte_string>(value).bytes;
    }
    return result;
}

}  // namespace dalvo
