// Typing in a list: which row a typed prefix leads to, and which characters make one prefix.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/list_typing.hpp"

namespace {

// Checks how typing moves through a list, in two halves: finding the row for a typed prefix, and
// deciding by key times whether a character extends that prefix or starts a new one. The search
// takes the rows, the focused index and the prefix, and gives an index or -1. The prefix keeper
// takes each character with a time in milliseconds and returns the prefix so far. One test joins
// the halves, searching country names for prefixes of the kind just typed. Expected indexes count
// from 0 in the order below.
const std::vector<std::string> sounds{"big ben", "bird",   "bong",     "cat",  "coocoo",  "cuckoo clock",
                                      "default", "dog",    "doorbell", "Éclair", "Écran", "rooster"};

// A focused value of -1 means that no row has the focus, and a row of -1 that none fits. The
// prefix is UTF-32, so é is one element.
struct typed_case {
    const char* name;
    long focused;
    std::u32string prefix;
    long row;
};

TEST(list_typing, a_prefix_leads_to_the_next_row_that_starts_with_it) {
    // A single letter, or one letter repeated, starts looking after the focused row and wraps; a
    // longer prefix tries the focused row first. So "d" on dog (7) moves to doorbell (8), while
    // "bo" on bong (2) stays there.
    const typed_case cases[] = {
        {"a letter goes past the focused row", 6, U"d", 7},
        {"the same letter again goes on", 7, U"d", 8},
        {"and round past the end", 8, U"d", 6},
        {"a letter found only before the focus", 9, U"b", 0},
        {"case aside", 6, U"D", 7},
        {"a letter repeated walks as the letter alone", 0, U"bb", 1},
        {"a repeated letter round the end", 2, U"bbb", 0},
        {"a longer prefix keeps a focused row that fits", 2, U"bo", 2},
        {"a longer prefix moves on from one that does not", 0, U"bo", 2},
        {"two letters pass rows of the first alone", 3, U"cu", 5},
        {"a prefix with a space", 0, U"big b", 0},
        {"letters beyond ASCII, case aside", 0, U"éc", 9},
        {"the same accented letter again", 9, U"é", 10},
        {"no row without a focus: from the top", -1, U"c", 3},
        {"no row starts with it", 4, U"x", -1},
        {"no row starts with the whole prefix", 4, U"cz", -1},
        {"a prefix longer than every row", 0, U"big ben and more", -1},
    };
    for (const typed_case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(platform::row_for_typed(sounds, c.focused, c.prefix), c.row);
    }
    EXPECT_EQ(platform::row_for_typed({}, -1, U"a"), -1);
    EXPECT_EQ(platform::row_for_typed({"Only"}, 0, U"o"), 0);  // the one row stays
}

TEST(list_typing, characters_typed_within_a_second_of_each_other_make_one_prefix) {
    platform::typed_prefix typed;
    EXPECT_EQ(typed.add(U'c', 10'000), U"c");
    EXPECT_EQ(typed.add(U'u', 10'400), U"cu");
    // 900 ms after the previous character, though 1300 ms after the first.
    EXPECT_EQ(typed.add(U'c', 11'300), U"cuc");  // each gap counts, not the time since the first
    EXPECT_EQ(typed.add(U'd', 12'300), U"d");    // a whole second's pause starts again
    EXPECT_EQ(typed.add(U'o', 12'301), U"do");
    EXPECT_EQ(typed.add(U'g', 20'000), U"g");
}

TEST(list_typing, a_space_goes_on_with_a_prefix_only_within_its_pause) {
    platform::typed_prefix typed;
    EXPECT_FALSE(typed.continues(5'000));  // nothing typed yet: a space is no prefix
    typed.add(U'n', 5'000);
    EXPECT_TRUE(typed.continues(5'999));
    EXPECT_FALSE(typed.continues(6'000));
    // The refusal at 6'000 only answered a question: the n is still kept, and an e 300 ms after it
    // extends it, as "new " below shows.
    typed.add(U'e', 5'300);
    typed.add(U'w', 5'600);
    EXPECT_TRUE(typed.continues(6'500));  // counted from the last character
    EXPECT_EQ(typed.add(U' ', 6'500), U"new ");
    EXPECT_EQ(typed.add(U'z', 6'800), U"new z");
    const std::vector<std::string> countries{"New Caledonia", "New Zealand", "Newfoundland", "Niger"};
    EXPECT_EQ(platform::row_for_typed(countries, 0, U"new "), 0);
    EXPECT_EQ(platform::row_for_typed(countries, 0, U"new z"), 1);
    EXPECT_EQ(platform::row_for_typed(countries, 1, U"newf"), 2);
}

TEST(list_typing, the_key_clock_may_wrap_between_two_characters) {
    platform::typed_prefix typed;
    EXPECT_EQ(typed.add(U'a', 0xFFFF'FF00u), U"a");
    // In unsigned 32-bit arithmetic 0x10 - 0xFFFFFF00 is 0x110, which is 272; a plain comparison
    // of the two times would place the second before the first.
    EXPECT_EQ(typed.add(U'b', 0x0000'0010u), U"ab");  // 272 ms later, across the wrap
}

}  // namespace
