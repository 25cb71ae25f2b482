/*
 * Trims white space and a plus sign, then lets `std::from_chars` read the rest, which must be used
 * up entirely.
 */
#include "dalvo/whole_number.hpp"

#include <charconv>
#include <stdexcept>
#include <string>

namespace dalvo {

int parse_whole(std::string_view text) {
    auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
    // `std::from_chars` takes a minus but no plus, so the plus is removed here.
    bool signed_plus = !text.empty() && text.front() == '+';
    if (signed_plus) text.remove_prefix(1);
    int value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end check refuses "12a"; the last test refuses "+-5", which would otherwise read as -5.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
        (signed_plus && text.front() == '-'))
        throw std::invalid_argument("not a whole number: \"" + std::string(text) + "\"");
    return value;
}

}  // namespace dalvo
