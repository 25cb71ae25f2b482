/*
 * Flattens row text to one line and estimates how wide it draws, so that a caller can pick the few
 * widest rows. Flattening and estimating share one break detector, so a break that becomes one
 * space in the text also counts as one space in the width. Estimates go through a per-character
 * cache, which widest_rows fills as it scans the rows.
 */
#include "platform/list_row_text.hpp"

#include <algorithm>
#include <utility>

namespace platform {

namespace {

constexpr std::string_view line_separator = "\xE2\x80\xA8";
constexpr std::string_view paragraph_separator = "\xE2\x80\xA9";

// The length of the line break at `at`, 0 where there is none.
std::size_t break_length(std::string_view text, std::size_t at) {
    // Needs `at` to be inside the text; the callers' loop conditions ensure it.
    const char c = text[at];
    if (c == '\n') return 1;
    if (c == '\r') return at + 1 < text.size() && text[at + 1] == '\n' ? 2 : 1;
    const std::string_view rest = text.substr(at);
    if (rest.starts_with(line_separator) || rest.starts_with(paragraph_separator)) return 3;
    return 0;
}

// The bytes of the UTF-8 character that starts at `at` (1 for a stray byte).
std::size_t character_length(std::string_view text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = 1;
    if (lead >= 0xF0) {
        length = 4;
    } else if (lead >= 0xE0) {
        length = 3;
    } else if (lead >= 0xC0) {
        length = 2;
    }
    // A character cut off by the end of the text, or one with a wrong continuation byte, counts as
    // a single stray byte, so the caller still advances and never reads past the end.
    if (at + length > text.size()) return 1;
    for (std::size_t k = 1; k < length; ++k) {
        if ((static_cast<unsigned char>(text[at + k]) & 0xC0) != 0x80) return 1;
    }
    return length;
}

}  // namespace

std::vector<line_break> line_breaks(std::string_view text) {
    std::vector<line_break> found;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = break_length(text, at);
        if (length == 0) {
            // Stepping bytewise through a longer character is harmless: both separators start with
            // 0xE2, which is never a continuation byte.
            ++at;
            continue;
        }
        found.push_back({at, length});
        at += length;
    }
    return found;
}

std::string on_one_line(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t from = 0;
    for (const line_break& each : line_breaks(text)) {
        out.append(text.substr(from, each.at - from));
        out.push_back(' ');
        // For "a\r\nb" the break is {1, 2}: "a" and a space are written, `from` becomes 3, and the
        // rest adds "b", giving "a b".
        from = each.at + each.length;
    }
    out.append(text.substr(from));
    return out;
}

text_widths::text_widths(std::function<int(const std::string&)> measure) : measure_(std::move(measure)) {
    // -1 marks a character not yet measured; measured widths are raised to at least 0, so they
    // can't be mistaken for it.
    ascii_.fill(-1);
}

int text_widths::character(std::string_view encoded) {
    if (encoded.size() == 1 && static_cast<unsigned char>(encoded[0]) < 128) {
        int& width = ascii_[static_cast<unsigned char>(encoded[0])];
        if (width < 0) width = std::max(measure_(std::string(encoded)), 0);
        return width;
    }
    const auto found = others_.find(std::string(encoded));
    if (found != others_.end()) return found->second;
    const int width = std::max(measure_(std::string(encoded)), 0);
    others_.emplace(std::string(encoded), width);
    return width;
}

int text_widths::estimate(std::string_view text) {
    int total = 0;
    for (std::size_t at = 0; at < text.size();) {
        if (const std::size_t breaking = break_length(text, at)) {
            total += character(" ");
            at += breaking;
            continue;
        }
        const std::size_t length = character_length(text, at);
        total += character(text.substr(at, length));
        at += length;
    }
    return total;
}

std::vector<std::size_t> widest_rows(const std::vector<std::string>& rows, text_widths& widths, std::size_t count) {
    // A heap of the widest so far, the narrowest of them on top.
    std::vector<std::pair<int, std::size_t>> widest;
    if (count == 0) return {};
    widest.reserve(count);
    // The reversed comparison turns the standard max-heap into one with the narrowest row in
    // front.
    const auto wider = [](const auto& a, const auto& b) { return a.first > b.first; };
    for (std::size_t row = 0; row < rows.size(); ++row) {
        const int width = widths.estimate(rows[row]);
        if (widest.size() < count) {
            widest.emplace_back(width, row);
            // A row that only ties with the narrowest kept one is dropped. With widths 5, 9, 7 and
            // a count of 2, the 7 replaces the 5.
            std::push_heap(widest.begin(), widest.end(), wider);
        } else if (width > widest.front().first) {
            std::pop_heap(widest.begin(), widest.end(), wider);
            widest.back() = {width, row};
            std::push_heap(widest.begin(), widest.end(), wider);
        }
    }
    std::vector<std::size_t> out;
    out.reserve(widest.size());
    // The indexes come out in heap order, not sorted by width: the example above gives 2, 1.
    for (const auto& each : widest) out.push_back(each.second);
    return out;
}

}  // namespace platform
