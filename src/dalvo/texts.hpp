// The short texts every screen speaks and shows: clock times, ordinals, durations, and `make`,
// which joins texts, numbers and byte strings into one UTF-8 byte string.
#pragma once

#include <concepts>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace dalvo {

// A string of raw bytes, kept apart from text where the difference matters (`make`, `get_repeat`).
struct byte_string {
    std::string bytes;
    bool operator==(const byte_string&) const = default;
};

// The clock text of hour, minute and second in the 24- or 12-hour form that `persk::format`
// selects. Seconds follow `persk::show_seconds` unless `show_seconds` says otherwise.
std::string format_time(int hour, int minute, int second, std::optional<bool> show_seconds = std::nullopt);

// "1st", "2nd", "11th", "21st" ...
std::string ordinal(int n);

// A duration in words ("1 hour, 2 minutes and 3 seconds"); the fraction of a second is dropped.
std::string english_time(double seconds);

// One part of `make`: a text, a whole number or a byte string. Truth values are not parts.
class make_part {
public:
    make_part(std::string text) : value_(std::move(text)) {}
    make_part(const char* text) : value_(std::string(text)) {}
    make_part(byte_string bytes) : value_(std::move(bytes)) {}
    template <std::integral number>
        requires(!std::same_as<number, bool> && !std::same_as<number, char>)
    make_part(number n) : value_(static_cast<long long>(n)) {}
    make_part(bool) = delete;

    bool operator==(const make_part&) const = default;

    std::variant<std::string, long long, byte_string> value_;
};

// Joins the parts into one UTF-8 byte string. The first empty text and the first empty byte
// string are taken out of `parts` itself; a leading single backslash is skipped.
std::string make(std::vector<make_part>& parts);

}  // namespace dalvo
