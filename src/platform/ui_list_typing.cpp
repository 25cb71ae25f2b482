#include "platform/list_typing.hpp"

#include <algorithm>

#include <glib.h>

namespace platform {

namespace {

char32_t folded(char32_t c) {
    return static_cast<char32_t>(g_unichar_tolower(static_cast<gunichar>(c)));
}

// Whether the UTF-8 text starts with the first `length` characters of `prefix`, case aside.
bool starts_with(const std::string& text, const std::u32string& prefix, std::size_t length) {
    const char* at = text.data();
    const char* const end = text.data() + text.size();
    for (std::size_t i = 0; i < length; ++i) {
        if (at >= end) return false;
        const gunichar c = g_utf8_get_char_validated(at, end - at);
        if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) return false;
        if (folded(c) != folded(prefix[i])) return false;
        at = g_utf8_next_char(at);
    }
    return true;
}

}  // namespace

bool typed_prefix::continues(std::uint32_t time_ms) const {
    // Unsigned arithmetic, since the key clock wraps.
    return !prefix_.empty() && time_ms - last_ms_ < pause_ms;
}

const std::u32string& typed_prefix::add(char32_t typed, std::uint32_t time_ms) {
    if (!continues(time_ms)) prefix_.clear();
    prefix_.push_back(typed);
    last_ms_ = time_ms;
    return prefix_;
}

long row_for_typed(const std::vector<std::string>& rows, long focused, const std::u32string& prefix) {
    const long count = static_cast<long>(rows.size());
    if (prefix.empty() || count == 0) return -1;
    const bool one_letter_again =
        std::all_of(prefix.begin(), prefix.end(), [&](char32_t c) { return folded(c) == folded(prefix[0]); });
    const std::size_t length = one_letter_again ? 1 : prefix.size();
    // A new letter looks past the focused row; a growing prefix may keep it.
    long start = 0;
    if (focused >= 0 && focused < count) start = one_letter_again ? (focused + 1) % count : focused;
    for (long step = 0; step < count; ++step) {
        const long row = (start + step) % count;
        if (starts_with(rows[static_cast<std::size_t>(row)], prefix, length)) return row;
    }
    return -1;
}

}  // namespace platform
