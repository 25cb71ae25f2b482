/*
 * Checks which stored records the day queries list and count. A test places records straight into
 * the shared persk::events, then compares get_events_day, count_events and count_events_month with
 * hand-worked answers. The fixture resets that shared state and picks the 24-hour format first,
 * since the listed text depends on persk::format. The listing takes an optional time limit and
 * answers an empty day with one "No events." line, whereas the counts take no limit and answer
 * zero.
 */
#include <gtest/gtest.h>

#include <array>

#include "dalvo/dates.hpp"
#include "dalvo/day_events.hpp"
#include "persk/persk.hpp"
#include "store_support.hpp"

using store_test::record;

namespace {

class store_day_events : public ::testing::Test {
protected:
    void SetUp() override {
        store_test::reset_shared_state();
        // Set after the reset, so the expected texts start from 24-hour times whatever an earlier
        // test left behind.
        persk::format = 24;
    }
};

TEST_F(store_day_events, an_empty_store_has_no_events) {
    EXPECT_EQ(dalvo::get_events_day(2024, 3, 10), std::vector<std::string>{"No events."});
    // The placeholder line must not be counted as an event, so an empty day gives 0 here and not
    // 1.
    for (int day = 1; day <= 31; ++day) EXPECT_EQ(dalvo::count_events(2024, 3, day), 0);
}

TEST_F(store_day_events, the_line_of_a_record) {
    auto r = record(2024, 3, 15, 9, 5, "Dentist");
    // The listing prints this stored text instead of working out a date from year, month and day,
    // so the test has to set it.
    r.datestr = "Friday, March 15th, 2024";
    persk::events = {r};
    EXPECT_EQ(dalvo::get_events_day(2024, 3, 15),
              std::vector<std::string>{"Friday, March 15th, 2024, at 09:05; Dentist; Never."});
    // The same stored record is listed again: the format is applied when the line is built, so no
    // record needs rewriting after a change. The hour keeps its leading zero.
    persk::format = 12;
    EXPECT_EQ(dalvo::get_events_day(2024, 3, 15),
              std::vector<std::string>{"Friday, March 15th, 2024, at 09:05 A.M.; Dentist; Never."});
}

TEST_F(store_day_events, the_time_limit_of_the_day) {
    persk::events = {record(2024, 3, 10, 9, 0)};
    EXPECT_EQ(dalvo::get_events_day(2024, 3, 10).size(), 1u);
    // The limit is inclusive: an event at 09:00 is listed with the limit 9:00 and gone with 8:59.
    EXPECT_EQ(dalvo::get_events_day(2024, 3, 10, 9, 0).size(), 1u);
    EXPECT_EQ(dalvo::get_events_day(2024, 3, 10, 8, 59), std::vector<std::string>{"No events."});
}

// A repeating record is listed on exactly the days one of its occurrences falls on, counted from
// its stored start by its steps; once per day, however many occurrences fall there.
TEST_F(store_day_events, repeating_records_on_the_days_they_occur) {
    // Expected result for one queried day. The limit has defaults and stands last, so {2024, 3, 9,
    // 0} means no line up to 23:59, while {2024, 3, 11, 0, 8, 59} means no line up to 08:59.
    struct day_case {
        int year, month, day;
        int lines;
        int hour = 23, minute = 59;  // the limit of the day
    };
    struct row {
        const char* what;
        std::array<int, 5> start;  // year, month, day, hour, minute
        // Steps run from years through months, days and hours to minutes, so {0, 0, 7, 0, 0} is
        // weekly.
        persk::repeat_steps repeat;
        std::vector<day_case> days;
    };
    // Days are worked out by hand from the start. Every 2 days from 30 March gives 1 April, then 3
    // April. A month and a day from 10 March gives 11 April, then 12 May. Monthly on the 31st
    // skips February instead of sliding to 29 February or 1 March. Every 90 minutes from 09:10,
    // ten steps make 15 hours, so the first run on 11 March is at 00:10: a limit of 0:09 finds
    // nothing, 0:10 finds one.
    const row table[] = {
        {"daily", {2024, 3, 10, 9, 0}, {0, 0, 1, 0, 0},
         {{2024, 3, 9, 0}, {2024, 3, 10, 1}, {2024, 3, 11, 1}, {2024, 3, 31, 1}, {2024, 4, 1, 1}, {2025, 3, 10, 1},
          {2024, 3, 11, 0, 8, 59}, {2024, 3, 11, 1, 9, 0}}},
        {"every 2 days across a month end", {2024, 3, 30, 9, 0}, {0, 0, 2, 0, 0},
         {{2024, 3, 29, 0}, {2024, 3, 30, 1}, {2024, 3, 31, 0}, {2024, 4, 1, 1}, {2024, 4, 2, 0}, {2024, 4, 3, 1},
          {2024, 4, 30, 0}, {2024, 5, 1, 1}}},
        {"every 2 days: the day of the month alone decides nothing", {2024, 3, 10, 9, 0}, {0, 0, 2, 0, 0},
         {{2024, 3, 12, 1}, {2024, 4, 12, 0}, {2024, 4, 11, 1}}},
        {"every week", {2024, 3, 10, 9, 0}, {0, 0, 7, 0, 0},
         {{2024, 3, 17, 1}, {2024, 3, 18, 0}, {2024, 4, 7, 1}, {2024, 4, 10, 0}}},
        {"monthly on the 15th", {2024, 1, 15, 10, 0}, {0, 1, 0, 0, 0},
         {{2023, 12, 15, 0}, {2024, 1, 15, 1}, {2024, 1, 16, 0}, {2024, 2, 15, 1}, {2024, 3, 14, 0},
          {2024, 3, 15, 1}, {2024, 12, 15, 1}, {2025, 1, 15, 1}, {2024, 3, 15, 0, 9, 59}}},
        {"every 3 months on the 15th", {2024, 1, 15, 10, 0}, {0, 3, 0, 0, 0},
         {{2024, 2, 15, 0}, {2024, 4, 15, 1}, {2024, 5, 15, 0}, {2025, 1, 15, 1}}},
        {"monthly on the 31st passes short months", {2024, 1, 31, 10, 0}, {0, 1, 0, 0, 0},
         {{2024, 2, 29, 0}, {2024, 3, 1, 0}, {2024, 3, 31, 1}, {2024, 4, 30, 0}, {2024, 5, 1, 0}, {2024, 5, 31, 1}}},
        {"yearly", {2024, 7, 4, 8, 0}, {1, 0, 0, 0, 0},
         {{2024, 7, 4, 1}, {2025, 7, 4, 1}, {2025, 7, 5, 0}, {2025, 8, 4, 0}, {2023, 7, 4, 0}, {2034, 7, 4, 1}}},
        {"yearly on 29 February", {2024, 2, 29, 8, 0}, {1, 0, 0, 0, 0},
         {{2025, 2, 28, 0}, {2025, 3, 1, 0}, {2028, 2, 29, 1}}},
        {"every 2 years", {2024, 7, 4, 8, 0}, {2, 0, 0, 0, 0}, {{2025, 7, 4, 0}, {2026, 7, 4, 1}}},
        {"hourly", {2024, 3, 10, 22, 30}, {0, 0, 0, 1, 0},
         {{2024, 3, 9, 0}, {2024, 3, 10, 1}, {2024, 3, 11, 1}, {2024, 4, 1, 1}, {2024, 3, 10, 0, 22, 29},
          {2024, 3, 11, 0, 0, 29}, {2024, 3, 11, 1, 0, 30}}},
        {"every 90 minutes", {2024, 3, 10, 9, 10}, {0, 0, 0, 0, 90},
         {{2024, 3, 10, 1}, {2024, 3, 11, 1}, {2024, 5, 20, 1}, {2024, 3, 11, 0, 0, 9}, {2024, 3, 11, 1, 0, 10}}},
        {"every 15 minutes", {2024, 3, 10, 9, 0}, {0, 0, 0, 0, 15}, {{2024, 3, 9, 0}, {2024, 3, 11, 1}, {2024, 6, 1, 1}}},
        {"a month and a day", {2024, 3, 10, 9, 0}, {0, 1, 1, 0, 0},
         {{2024, 3, 10, 1}, {2024, 4, 10, 0}, {2024, 4, 11, 1}, {2024, 5, 12, 1}, {2024, 4, 12, 0}}},
    };
    for (const row& r : table) {
        // Replaces the whole store, so a row's result can't come from the record of the row
        // before.
        persk::events = {record(r.start[0], r.start[1], r.start[2], r.start[3], r.start[4], "Run", r.repeat)};
        for (const day_case& d : r.days) {
            SCOPED_TRACE(std::string(r.what) + " on " + std::to_string(d.year) + "-" + std::to_string(d.month) + "-" +
                         std::to_string(d.day) + " up to " + std::to_string(d.hour) + ":" + std::to_string(d.minute));
            const std::vector<std::string> lines = dalvo::get_events_day(d.year, d.month, d.day, d.hour, d.minute);
            // An empty day still returns one line, so the size alone can't tell 0 events from 1;
            // the text has to be compared.
            if (d.lines == 0) {
                EXPECT_EQ(lines, std::vector<std::string>{"No events."});
            } else {
                EXPECT_EQ(lines.size(), static_cast<std::size_t>(d.lines));
                EXPECT_NE(lines[0].find("; Run; "), std::string::npos);
            }
            // count_events has no time limit, so it is comparable only where the case covers the
            // full day.
            if (d.hour == 23 && d.minute == 59) {
                EXPECT_EQ(dalvo::count_events(d.year, d.month, d.day), d.lines);
            }
        }
    }
}

// Hostile records: impossible starts and steps occur nowhere, and the steps never overflow.
TEST_F(store_day_events, impossible_records_are_listed_nowhere) {
    // Rolling bad values over would show up in the counts below: 30 February 2024 would become 1
    // March, and 25:00 on 10 March would become 01:00 on 11 March. Negative or huge steps leave
    // just the start itself. The last record steps by a minute from 23:00 on 31 December 9999, so
    // its steps run up against the end of that year.
    persk::events = {record(2024, 2, 30, 9, 0, "Nowhere", {0, 0, 1, 0, 0}), record(2024, 3, 10, 25, 0, "Late"),
                     record(2024, 3, 10, 9, 0, "Backwards", {0, 0, -1, 0, 0}),
                     record(2024, 3, 10, 9, 0, "Huge", {2147483647, 2147483647, 2147483647, 2147483647, 2147483647}),
                     record(9999, 12, 31, 23, 0, "End", {0, 0, 0, 0, 1})};
    EXPECT_EQ(dalvo::count_events(2024, 3, 1), 0);
    EXPECT_EQ(dalvo::count_events(2024, 3, 10), 2);   // Backwards on its own day, Huge at its start
    EXPECT_EQ(dalvo::count_events(2024, 3, 11), 0);
    EXPECT_EQ(dalvo::count_events(9999, 12, 31), 1);
    // The month's counts start with the 1st at index 0, so index 30 is the 31st.
    EXPECT_EQ(dalvo::count_events_month(9999, 12)[30], 1);
}

TEST_F(store_day_events, a_title_of_no_events_is_still_an_event) {
    persk::events = {record(2024, 3, 10, 9, 0, "No events.")};
    // "stale" is the date text the record carries, printed as it stands. The title equals the
    // placeholder, so the count of 1 shows that events are not told apart by their text.
    EXPECT_EQ(dalvo::get_events_day(2024, 3, 10), std::vector<std::string>{"stale, at 09:00; No events.; Never."});
    EXPECT_EQ(dalvo::count_events(2024, 3, 10), 1);
}

TEST_F(store_day_events, lines_follow_the_store_order) {
    // The later time is stored first, so sorting by time would swap the two lines.
    persk::events = {record(2024, 3, 10, 9, 0, "First"), record(2024, 3, 10, 8, 0, "Second")};
    auto lines = dalvo::get_events_day(2024, 3, 10);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("First"), std::string::npos);
    EXPECT_NE(lines[1].find("Second"), std::string::npos);
}

}  // namespace

// The one-pass month count agrees with asking day by day, for repeating, single and odd records.
TEST_F(store_day_events, month_count_agrees_with_each_day) {
    // The mix covers starts before, inside and after the queried months, steps from minutes to
    // years, and two impossible records, hour 25 and 40 March, on which both counts must agree
    // too.
    persk::events = {
        record(2024, 3, 10, 9, 0, "Run", {0, 0, 0, 0, 0}),  record(2024, 2, 29, 8, 0, "Leap", {0, 0, 1, 0, 0}),
        record(2023, 1, 31, 7, 0, "Pay", {0, 1, 0, 0, 0}),  record(2020, 3, 3, 6, 0, "Born", {1, 0, 0, 0, 0}),
        record(2024, 3, 1, 0, 0, "Ping", {0, 0, 0, 0, 15}), record(2024, 3, 20, 25, 0, "Odd", {0, 0, 0, 0, 0}),
        record(2024, 3, 40, 9, 0, "Far", {0, 0, 0, 0, 0}),  record(2024, 4, 1, 9, 0, "Next", {0, 0, 2, 0, 0}),
        record(2024, 3, 31, 23, 59, "Late", {0, 0, 0, 3, 0}),
    };
    // Covers month lengths of 31, 29, 28 and 30 days. In February 2023 the monthly record that
    // began on 31 January has no day to fall on.
    for (auto [year, month] : {std::pair{2024, 3}, std::pair{2024, 2}, std::pair{2023, 2}, std::pair{2024, 4}}) {
        const auto counts = dalvo::count_events_month(year, month);
        // Must hold before the loop, which takes its range from counts.size(): a short vector
        // would otherwise leave days unchecked.
        ASSERT_EQ(counts.size(), static_cast<std::size_t>(dalvo::month_length(year, month)));
        for (int day = 1; day <= static_cast<int>(counts.size()); ++day)
            EXPECT_EQ(counts[static_cast<std::size_t>(day - 1)], dalvo::count_events(year, month, day))
                << year << "-" << month << "-" << day;
    }
}
