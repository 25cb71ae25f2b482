// What the Clock screen's sub-screens write and store: stopwatch numbers and results, alarm
// labels and days, timer ends.
#include <gtest/gtest.h>

#include "persk/persk.hpp"
#include "program/clock_texts.hpp"
#include "unit/support/local_time.hpp"

namespace {

using namespace program::clock_texts;

// Takes the fields in calendar order, with seconds and microseconds zero unless given, to keep the
// tables below short.
platform::tz::local_time at(int year, int month, int day, int hour, int minute, int second = 0, int micro = 0) {
    return test_support::local_time_at(year, month, day, hour, minute, second, micro);
}

TEST(clock_texts, seconds_are_written_unrounded_in_the_shortest_form) {
    struct number {
        double value;
        const char* text;
    };
    // The text has the fewest digits that read back as the same double, so 0.1 + 0.2 shows its 17
    // digits. Whole numbers keep ".0". The exponent form begins below 0.0001 and from 1e16 on:
    // 0.0001 stays plain while 0.0000999 becomes 9.99e-05, and the exponent has at least two
    // digits.
    const number numbers[] = {
        {5.0, "5.0"},
        {2.5, "2.5"},
        {7.0, "7.0"},
        {0.0, "0.0"},
        {12.0, "12.0"},
        {0.1 + 0.2, "0.30000000000000004"},
        {1.0 / 3.0, "0.3333333333333333"},
        {123456.789, "123456.789"},
        {0.0001, "0.0001"},
        {0.00012345, "0.00012345"},
        {0.0000999, "9.99e-05"},
        {1e-05, "1e-05"},
        {1.234e-7, "1.234e-07"},
        {1e15, "1000000000000000.0"},
        {9999999999999998.0, "9999999999999998.0"},
        {1e16, "1e+16"},
        {1.5e16, "1.5e+16"},
        {1e100, "1e+100"},
        {-3.25, "-3.25"},
        {-1e-07, "-1e-07"},
    };
    for (const number& each : numbers) {
        EXPECT_EQ(seconds_text(each.value), each.text) << each.text;
    }
}

TEST(clock_texts, results_have_the_time_then_one_line_per_lap) {
    EXPECT_EQ(stopwatch_results(10.0, {}), "Time: 10.0 Seconds.\n");
    // Laps are numbered from 1 and written as given, not as differences from the lap before.
    EXPECT_EQ(stopwatch_results(9.75, {2.5, 7.0, 9.5}),
              "Time: 9.75 Seconds.\n1: 2.5 seconds.\n2: 7.0 seconds.\n3: 9.5 seconds.\n");
}

TEST(clock_texts, an_alarm_names_today_or_tomorrow) {
    struct setting {
        platform::tz::local_time now;
        int hour, minute;
        const char* label;
    };
    // A time still ahead, or in the current minute, is today; an earlier one is tomorrow. At
    // 14:37:59 an alarm for 14:37 is still for March 2nd, as seconds do not count, while 14:36
    // moves to March 3rd. The later rows cross a year's end, a month's end and February in a
    // common and a leap year, and check that the 11th is not written as 11st.
    const setting settings[] = {
        {at(2024, 3, 2, 6, 0), 7, 5, "07:05 on March 2nd"},
        {at(2024, 3, 2, 8, 0), 7, 5, "07:05 on March 3rd"},
        {at(2024, 3, 2, 14, 37, 59), 14, 37, "14:37 on March 2nd"},
        {at(2024, 3, 2, 14, 37), 14, 36, "14:36 on March 3rd"},
        {at(2024, 3, 2, 14, 37), 13, 59, "13:59 on March 3rd"},
        {at(2024, 3, 2, 14, 37), 15, 0, "15:00 on March 2nd"},
        {at(2024, 3, 2, 0, 0), 0, 0, "00:00 on March 2nd"},
        {at(2023, 12, 31, 23, 59), 0, 0, "00:00 on January 1st"},
        {at(2023, 2, 28, 9, 0), 8, 0, "08:00 on March 1st"},
        {at(2024, 2, 28, 9, 0), 8, 0, "08:00 on February 29th"},
        {at(2024, 4, 30, 9, 0), 8, 0, "08:00 on May 1st"},
        {at(2024, 1, 21, 9, 0), 8, 0, "08:00 on January 22nd"},
        {at(2024, 1, 10, 9, 0), 8, 0, "08:00 on January 11th"},
    };
    for (const setting& each : settings) {
        const persk::alarm_entry entry = alarm_for(each.hour, each.minute, each.now);
        EXPECT_EQ(entry, (persk::alarm_entry{each.label, each.hour, each.minute, 0})) << each.label;
    }
}

TEST(clock_texts, a_timer_ends_its_length_from_now_without_the_fraction) {
    struct setting {
        const char* text;
        platform::tz::local_time now;
        int hour, minute, second;
    };
    // The end is a time of day without a date, so it wraps at midnight: 23:59:30.4 plus two
    // minutes is 00:01:30. The fraction is dropped, not rounded: 10:15:07.9 plus an hour ends at
    // second 7, not 8.
    const setting settings[] = {
        {"two minutes", at(2024, 3, 2, 23, 59, 30, 400000), 0, 1, 30},
        {"an hour", at(2024, 3, 2, 10, 15, 7, 900000), 11, 15, 7},
        {"ten seconds", at(2024, 3, 2, 23, 59, 55), 0, 0, 5},
        {"three hours", at(2024, 3, 2, 21, 0, 0), 0, 0, 0},
        {"thirty minutes", at(2024, 3, 2, 12, 45, 10), 13, 15, 10},
    };
    for (const setting& each : settings) {
        const auto entry = timer_for(each.text, each.now);
        ASSERT_TRUE(entry) << each.text;
        EXPECT_EQ(*entry, (persk::alarm_entry{std::string("Timer for ") + each.text, each.hour, each.minute,
                                              each.second}));
    }
    // A text that is not among the offered lengths gives no entry.
    EXPECT_FALSE(timer_for("a fortnight", at(2024, 3, 2, 12, 0)));
}

TEST(clock_texts, the_durations_go_from_ten_seconds_to_three_hours) {
    const auto& lengths = timer_lengths();
    // Row for row the seconds of timer_lengths(). The loop runs over that table's size and indexes
    // this array, so a length added there needs its seconds here at the same place.
    const int seconds[] = {10, 20, 30, 60, 120, 180, 240, 300, 600, 900, 1800, 3600, 7200, 10800};
    for (size_t row = 0; row < lengths.size(); ++row) {
        EXPECT_EQ(lengths[row].hours * 3600 + lengths[row].minutes * 60 + lengths[row].seconds, seconds[row])
            << lengths[row].text;
    }
    EXPECT_STREQ(lengths.front().text, "ten seconds");
    EXPECT_STREQ(lengths.back().text, "three hours");
}

}  // namespace
