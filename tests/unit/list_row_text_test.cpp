// A list row's text as drawn: on one line, and which rows are worth measuring for the column.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "platform/list_row_text.hpp"

namespace {

using platform::line_break;

TEST(list_row_text, every_kind_of_line_break_is_found_and_drawn_as_one_space) {
    struct break_case {
        const char* text;
        std::vector<std::pair<std::size_t, std::size_t>> breaks;
        const char* one_line;
    };
    const break_case cases[] = {
        {"no break", {}, "no break"},
        {"a\nb", {{1, 1}}, "a b"},
        {"a\r\nb", {{1, 2}}, "a b"},
        {"a\rb\n", {{1, 1}, {3, 1}}, "a b "},
        {"\n\n", {{0, 1}, {1, 1}}, "  "},
        {"x\xE2\x80\xA8y\xE2\x80\xA9z", {{1, 3}, {5, 3}}, "x y z"},
        {"caf\xC3\xA9\nbar", {{5, 1}}, "caf\xC3\xA9 bar"},
        {"", {}, ""},
    };
    for (const break_case& each : cases) {
        SCOPED_TRACE(each.text);
        std::vector<std::pair<std::size_t, std::size_t>> found;
        for (const line_break& one : platform::line_breaks(each.text)) found.emplace_back(one.at, one.length);
        EXPECT_EQ(found, each.breaks);
        EXPECT_EQ(platform::on_one_line(each.text), each.one_line);
    }
}

// Widths as a font might draw them: wide capitals, narrow i, three-byte letters twice as wide as a.
int pretend_width(const std::string& character) {
    if (character == "W" || character == "M") return 15;
    if (character == "i" || character == "l") return 3;
    if (character.size() == 3) return 16;
    return 8;
}

TEST(list_row_text, estimates_sum_the_characters_and_measure_each_character_once) {
    std::map<std::string, int> measured;
    platform::text_widths widths([&](const std::string& text) {
        ++measured[text];
        return pretend_width(text);
    });
    EXPECT_EQ(widths.estimate("WiW"), 33);
    EXPECT_EQ(widths.estimate("a\nb"), 24);  // the break as a space
    EXPECT_EQ(widths.estimate("\xE6\x97\xA5\xE6\x9C\xAC"), 32);
    EXPECT_EQ(widths.estimate(""), 0);
    EXPECT_EQ(widths.estimate("WWW\xE6\x97\xA5"), 61);
    for (const auto& [text, times] : measured) EXPECT_EQ(times, 1) << text;
    // A stray byte is measured as it is, not skipped.
    EXPECT_EQ(widths.estimate("a\xFF"), 16);
}

TEST(list_row_text, the_widest_rows_drawn_are_chosen_not_the_longest_in_bytes) {
    platform::text_widths widths(pretend_width);
    std::vector<std::string> rows(1000, std::string(30, 'i'));  // 30 bytes, 90 pixels
    rows[700] = "WWWWWWWWWW";                                  // 10 bytes, 150 pixels
    rows[20] = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE6\x97\xA5";  // 12 bytes, 64 pixels
    rows[400] = "MMMMMMMMM\nMMM";                              // 13 bytes, 188 pixels
    std::vector<std::size_t> chosen = platform::widest_rows(rows, widths, 2);
    std::sort(chosen.begin(), chosen.end());
    EXPECT_EQ(chosen, (std::vector<std::size_t>{400, 700}));
    EXPECT_EQ(platform::widest_rows(rows, widths, 16).size(), 16u);
    EXPECT_TRUE(platform::widest_rows({}, widths, 16).empty());
    EXPECT_EQ(platform::widest_rows({"x"}, widths, 16), std::vector<std::size_t>{0});
}

}  // namespace
