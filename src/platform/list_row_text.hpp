// A list row's text as it is drawn: on one line, and how wide. Kept apart from the toolkit, which
// only measures.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace platform {

// A line break in a row's text: its first byte and its length (a CR LF pair is one break).
struct line_break {
    std::size_t at;
    std::size_t length;
};

// The line breaks of a UTF-8 text: LF, CR, CR LF, and the Unicode line and paragraph separators.
std::vector<line_break> line_breaks(std::string_view text);

// The text as a row shows it: each line break a single space.
std::string on_one_line(std::string_view text);

// Estimated drawn widths, the sum of each character's own width, each character measured once.
// Cheap enough for every row of a long list, close enough to choose the few rows worth measuring.
class text_widths {
public:
    // Measures a short UTF-8 text, in pixels.
    explicit text_widths(std::function<int(const std::string&)> measure);

    int estimate(std::string_view text);

private:
    int character(std::string_view encoded);

    std::function<int(const std::string&)> measure_;
    std::array<int, 128> ascii_;
    std::unordered_map<std::string, int> others_;
};

// The rows of the widest estimate, at most `count` of them, as indexes into `rows`.
std::vector<std::size_t> widest_rows(const std::vector<std::string>& rows, text_widths& widths, std::size_t count);

}  // namespace platform
