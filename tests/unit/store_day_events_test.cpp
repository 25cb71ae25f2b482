#include <gtest/gtest.h>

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
        persk::format = 24;
    }
};

TEST_F(store_day_events, an_empty_store_has_no_events) {
    EXPECT_EQ(dalvo::get_events_day(2024, 3, 10), std::vector<std::string>{"No events."});
    for (int day = 1; day <= 31; ++day) EXPECT_EQ(dalvo::count_events(2024, 3, day), 0);
}

TEST_F(store_day_events, the_line_of_a_record) {
    auto r = record(2024, 3, 15, 9, 5, "Dentist");
    r.datestr = "Friday, March 15th, 2024";
    persk::events = {r};
    EXPECT_EQ(dalvo::get_events_day(2024, 3, 15),
              std::vector<std::string>{"Friday, March 15th, 2024, at 09:05; Dentist; Never."});
    persk::format = 12;
    EXPECT_EQ(dalvo::get_events_day(2024, 3, 15),
              std::vector<std::string>{"Friday, March 15th, 2024, at 09:05 A.M.; Dentist; Never."});
}

TEST_F(store_day_events, the_time_limit_of_the_day) {
    persk::events = {record(2024, 3, 10, 9, 0)};
    EXPECT_EQ(dalvo::get_events_day(2024, 3, 10).size(), 1u);
    EXPECT_EQ(dalvo::get_events_day(2024, 3, 10, 9, 0).size(), 1u);
    EXPECT_EQ(dalvo::get_events_day(2024, 3, 10, 8, 59), std::vector<std::string>{"No events."});
}

// A record from 10 March 2024 at 09:00, queried on several days with the default limit.
TEST_F(store_day_events, repeating_records_by_field) {
    struct row {
        persk::repeat_steps repeat;
        std::array<int, 6> lines;  // 9 Mar, 10 Mar, 11 Mar, 12 Mar, 10 Apr, 11 Apr
    };
    const row table[] = {
        {{0, 0, 0, 0, 0}, {0, 1, 0, 0, 0, 0}}, {{0, 0, 1, 0, 0}, {0, 1, 1, 1, 1, 1}},
        {{0, 0, 2, 0, 0}, {0, 1, 0, 1, 1, 0}}, {{0, 1, 0, 0, 0}, {0, 1, 1, 1, 1, 1}},
        {{1, 0, 0, 0, 0}, {0, 1, 1, 1, 1, 1}}, {{0, 0, 0, 2, 0}, {0, 1, 1, 1, 1, 1}},
        {{0, 0, 0, 0, 15}, {0, 1, 0, 0, 0, 0}},
    };
    const std::array<std::array<int, 3>, 6> days = {
        {{2024, 3, 9}, {2024, 3, 10}, {2024, 3, 11}, {2024, 3, 12}, {2024, 4, 10}, {2024, 4, 11}}};
    for (const row& r : table) {
        persk::events = {record(2024, 3, 10, 9, 0, "Run", r.repeat)};
        for (std::size_t i = 0; i < days.size(); ++i) {
            auto [y, m, d] = days[i];
            EXPECT_EQ(dalvo::count_events(y, m, d), r.lines[i]) << r.repeat[0] << r.repeat[1] << r.repeat[2] << r.repeat[3] << r.repeat[4] << " " << m << "/" << d;
        }
    }
}

TEST_F(store_day_events, each_matching_field_adds_a_line) {
    persk::events = {record(2024, 3, 10, 9, 0, "Run", {0, 0, 1, 0, 0})};
    EXPECT_EQ(dalvo::get_events_day(2024, 3, 10).size(), 1u);  // on its own date: once

    persk::events = {record(2024, 3, 10, 9, 0, "Run", {0, 1, 1, 0, 0})};
    auto lines = dalvo::get_events_day(2024, 4, 12);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], lines[1]);
    EXPECT_EQ(lines[0], "stale, at 09:00; Run; Every 1 month and 1 day");
    EXPECT_EQ(dalvo::count_events(2024, 4, 12), 2);
}

TEST_F(store_day_events, a_title_of_no_events_is_still_an_event) {
    persk::events = {record(2024, 3, 10, 9, 0, "No events.")};
    EXPECT_EQ(dalvo::get_events_day(2024, 3, 10), std::vector<std::string>{"stale, at 09:00; No events.; Never."});
    EXPECT_EQ(dalvo::count_events(2024, 3, 10), 1);
}

TEST_F(store_day_events, lines_follow_the_store_order) {
    persk::events = {record(2024, 3, 10, 9, 0, "First"), record(2024, 3, 10, 8, 0, "Second")};
    auto lines = dalvo::get_events_day(2024, 3, 10);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("First"), std::string::npos);
    EXPECT_NE(lines[1].find("Second"), std::string::npos);
}

}  // namespace

// The one-pass month count agrees with asking day by day, for repeating, single and odd records.
TEST_F(store_day_events, month_count_agrees_with_each_day) {
    persk::events = {
        record(2024, 3, 10, 9, 0, "Run", {0, 0, 0, 0, 0}),  record(2024, 2, 29, 8, 0, "Leap", {0, 0, 1, 0, 0}),
        record(2023, 1, 31, 7, 0, "Pay", {0, 1, 0, 0, 0}),  record(2020, 3, 3, 6, 0, "Born", {1, 0, 0, 0, 0}),
        record(2024, 3, 1, 0, 0, "Ping", {0, 0, 0, 0, 15}), record(2024, 3, 20, 25, 0, "Odd", {0, 0, 0, 0, 0}),
        record(2024, 3, 40, 9, 0, "Far", {0, 0, 0, 0, 0}),  record(2024, 4, 1, 9, 0, "Next", {0, 0, 2, 0, 0}),
        record(2024, 3, 31, 23, 59, "Late", {0, 0, 0, 3, 0}),
    };
    for (auto [year, month] : {std::pair{2024, 3}, std::pair{2024, 2}, std::pair{2023, 2}, std::pair{2024, 4}}) {
        const auto counts = dalvo::count_events_month(year, month);
        ASSERT_EQ(counts.size(), static_cast<std::size_t>(dalvo::month_length(year, month)));
        for (int day = 1; day <= static_cast<int>(counts.size()); ++day)
            EXPECT_EQ(counts[static_cast<std::size_t>(day - 1)], dalvo::count_events(year, month, day))
                << year << "-" << month << "-" << day;
    }
}
