// Typing in a list, as in a native list view: a typed character moves to the next row whose text
// starts with it, ignoring case, and characters typed in quick succession spell one prefix. A space
// belongs to a prefix only once it has begun: as the first key it keeps its own effect.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// The prefix being typed into one list.
class typed_prefix {
public:
    // Characters typed less than this apart belong to one prefix.
    static constexpr std::uint32_t pause_ms = 1000;

    // Adds a character typed at `time_ms` (the key event's timestamp, in milliseconds of a clock
    // that may wrap) and returns the prefix in force.
    const std::u32string& add(char32_t typed, std::uint32_t time_ms);

    // Whether a character typed at `time_ms` would go on with the prefix in force.
    bool continues(std::uint32_t time_ms) const;

private:
    std::u32string prefix_;
    std::uint32_t last_ms_ = 0;
};

// The row that typing `prefix` leads to from the focused row (-1 for none), or -1 when no row
// starts with it. One character, or one character typed again and again, goes on to the next row
// that starts with it, round past the end, so repeating a letter walks through its rows. A longer
// prefix stays on the focused row while that row still starts with it.
long row_for_typed(const std::vector<std::string>& rows, long focused, const std::u32string& prefix);

}  // namespace platform
