/*
 * Checks the text helpers in dalvo: clock times, ordinals, durations in words and the joining of
 * mixed parts into one string. The clock tests depend on the shared settings persk::format and
 * persk::show_seconds, so they set both before calling and leave them changed afterwards. The
 * joining tests look at the caller's list as well as the result, because make edits the list it is
 * given. Which types may be a part at all is settled at compile time.
 */
#include <gtest/gtest.h>

#include <type_traits>

#include "dalvo/texts.hpp"
#include "persk/persk.hpp"

using dalvo::byte_string;
using dalvo::make_part;

namespace {

// An empty show_seconds leaves the choice to persk::show_seconds; a value overrides it for that
// call.
struct time_case {
    int format;
    int hour, minute, second;
    std::optional<bool> show_seconds;
    const char* expected;
};

// In the 12-hour format hour 0 reads as 12 A.M., hour 12 stays 12 but turns P.M., and later hours
// lose 12, so 18:30 without seconds gives "06:30 P.M.".
TEST(store_texts, clock_texts) {
    const time_case cases[] = {
        {24, 7, 5, 9, std::nullopt, "07:05:09"},       {24, 0, 0, 0, std::nullopt, "00:00:00"},
        {24, 23, 59, 59, std::nullopt, "23:59:59"},    {24, 7, 5, 9, false, "07:05"},
        {12, 0, 5, 0, std::nullopt, "12:05:00 A.M."},  {12, 9, 5, 0, std::nullopt, "09:05:00 A.M."},
        {12, 11, 59, 59, std::nullopt, "11:59:59 A.M."},
        // Noon and the hour after it are afternoon.
        {12, 12, 0, 0, std::nullopt, "12:00:00 P.M."}, {12, 12, 30, 0, std::nullopt, "12:30:00 P.M."},
        {12, 12, 59, 0, false, "12:59 P.M."},          {12, 13, 0, 0, std::nullopt, "01:00:00 P.M."},
        {12, 23, 59, 59, std::nullopt, "11:59:59 P.M."}, {12, 18, 30, 0, false, "06:30 P.M."},
    };
    // The rows with std::nullopt expect seconds, so the shared setting has to be on before the
    // loop.
    persk::show_seconds = true;
    for (const time_case& c : cases) {
        persk::format = c.format;
        EXPECT_EQ(dalvo::format_time(c.hour, c.minute, c.second, c.show_seconds), c.expected);
    }
}

TEST(store_texts, seconds_follow_the_setting_unless_told) {
    persk::format = 24;
    persk::show_seconds = false;
    EXPECT_EQ(dalvo::format_time(7, 5, 9), "07:05");
    EXPECT_EQ(dalvo::format_time(7, 5, 9, true), "07:05:09");
    persk::show_seconds = true;
    EXPECT_EQ(dalvo::format_time(7, 5, 9), "07:05:09");
    EXPECT_EQ(dalvo::format_time(7, 5, 9, false), "07:05");
}

// The last two digits decide before the last one does: 11 and 111 take "th", while 21 and 101 take
// "st".
TEST(store_texts, ordinals) {
    const std::pair<int, const char*> cases[] = {
        {1, "1st"},   {2, "2nd"},   {3, "3rd"},   {4, "4th"},   {0, "0th"},     {10, "10th"},   {11, "11th"},
        {12, "12th"}, {13, "13th"}, {20, "20th"}, {21, "21st"}, {22, "22nd"},   {23, "23rd"},   {24, "24th"},
        {30, "30th"}, {31, "31st"}, {101, "101st"}, {111, "111th"}, {112, "112th"}};
    for (auto [n, expected] : cases) EXPECT_EQ(dalvo::ordinal(n), expected) << n;
}

// Hours are the largest unit, so 90000 seconds are 25 hours, and fractions are dropped. For -5 the
// floored hours are -1, which leaves 3595 seconds, or 59 minutes and 55 seconds.
TEST(store_texts, durations_in_words) {
    const std::pair<double, const char*> cases[] = {
        {0, ""},
        {1, "1 second"},
        {60, "1 minute"},
        {61, "1 minute and 1 second"},
        {3600, "1 hour"},
        {3605, "1 hour and 5 seconds"},
        {3661, "1 hour, 1 minute and 1 second"},
        {7322, "2 hours, 2 minutes and 2 seconds"},
        {59.9, "59 seconds"},
        {90000, "25 hours"},
        // Negative counts: the hours are negative and left out; the rest are floored remainders.
        {-5, "59 minutes and 55 seconds"},
        {-3600, ""}};
    for (auto [seconds, expected] : cases) EXPECT_EQ(dalvo::english_time(seconds), expected) << seconds;
}

TEST(store_texts, make_joins_texts_numbers_and_bytes) {
    std::vector<make_part> path{std::string("/home/ann/.local/share/Merivane/"), "events.dat"};
    EXPECT_EQ(dalvo::make(path), "/home/ann/.local/share/Merivane/events.dat");

    std::vector<make_part> key{2021, ":", 3};
    EXPECT_EQ(dalvo::make(key), "2021:3");

    std::vector<make_part> negative{-5, byte_string{"\xc3\xa9"}};
    EXPECT_EQ(dalvo::make(negative), "-5\xc3\xa9");

    std::vector<make_part> none;
    EXPECT_EQ(dalvo::make(none), "");
}

// In the second list one "" and one empty byte_string are removed, leaving three of five parts;
// the empties that stay add nothing to the text.
TEST(store_texts, make_takes_empty_parts_out_of_the_callers_list) {
    std::vector<make_part> parts{"", "a"};
    EXPECT_EQ(dalvo::make(parts), "a");
    EXPECT_EQ(parts, (std::vector<make_part>{"a"}));

    // Only the first empty text and the first empty byte string go.
    std::vector<make_part> several{"", byte_string{}, "", "b", byte_string{}};
    EXPECT_EQ(dalvo::make(several), "b");
    EXPECT_EQ(several, (std::vector<make_part>{"", "b", byte_string{}}));
}

// Only the first position is special: a backslash further on is joined like any other text.
TEST(store_texts, make_skips_a_leading_backslash_but_keeps_it_in_the_list) {
    std::vector<make_part> parts{"\\", "a"};
    EXPECT_EQ(dalvo::make(parts), "a");
    EXPECT_EQ(parts.size(), 2u);

    std::vector<make_part> bytes{byte_string{"\\"}, "a"};
    EXPECT_EQ(dalvo::make(bytes), "a");

    std::vector<make_part> later{"a", "\\"};
    EXPECT_EQ(dalvo::make(later), "a\\");
}

// A truth value is not a part: the call cannot even be written.
static_assert(!std::is_constructible_v<make_part, bool>);
// Widening make_part to take a double would stop the build here instead of failing a test at run
// time.
static_assert(!std::is_constructible_v<make_part, double>);
static_assert(std::is_constructible_v<make_part, long>);

}  // namespace
