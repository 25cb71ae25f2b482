/*
 * Exercises the pass that walks a list of events, drops those whose start is past and moves
 * repeating ones forward. The timing rules are tested on hand-made lists with a frozen clock: pass
 * hands a copy to dalvo::fix_events_in and returns what is left, and start reduces a record to
 * fields that compare as a tuple. The tests of dalvo::fix_events work on persk::events and the
 * real time instead, so they set TZ and persk::main_clock first and then fill the store. The
 * helpers dif and difference are checked last.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include <date/date.h>

#include "dalvo/fix_events.hpp"
#include "persk/persk.hpp"
#include "store_support.hpp"

using store_test::at;
using store_test::record;

namespace {

// A clock that always reads the same instant.
dalvo::wall_clock fixed(platform::tz::local_time now) {
    // The instant is captured by value, so the clock stays valid after this function has returned.
    return [now] { return now; };
}

class store_fix_events : public ::testing::Test {
protected:
    // Some tests fill persk::events and set persk::main_clock, which outlive a test; the reset
    // keeps one test's store out of the next.
    void SetUp() override { store_test::reset_shared_state(); }

    // fix_events_in edits its list in place. Taking the list by value lets a test pass a braced
    // list and get the edited copy back.
    static std::vector<persk::event_record> pass(std::vector<persk::event_record> list, platform::tz::local_time now) {
        dalvo::fix_events_in(list, fixed(now));
        return list;
    }

    static std::tuple<int, int, int, int, int> start(const persk::event_record& r) {
        return {r.year, r.month, r.day, r.hour, r.minute};
    }
};

TEST_F(store_fix_events, empty_store) { EXPECT_TRUE(pass({}, at(2024, 1, 1, 0, 0)).empty()); }

TEST_F(store_fix_events, past_is_strictly_after_the_start) {
    // The last argument of at counts microseconds. A start equal to the present stays, and a
    // single microsecond later the record is gone.
    EXPECT_EQ(pass({record(2024, 3, 1, 10, 0)}, at(2024, 3, 1, 10, 0, 0, 0)).size(), 1u);
    EXPECT_EQ(pass({record(2024, 3, 1, 10, 0)}, at(2024, 3, 1, 10, 0, 0, 1)).size(), 0u);
    EXPECT_EQ(pass({record(2024, 3, 1, 10, 0)}, at(2024, 3, 1, 9, 59, 59, 999999)).size(), 1u);
}

TEST_F(store_fix_events, removes_every_past_record_without_skipping_the_next) {
    auto r = record(2024, 3, 1, 9, 0);
    auto later = record(2024, 5, 1, 9, 0, "Later");
    // Past records stand next to each other and also at the very end, because erasing while
    // walking can jump over the neighbour that slides into the freed place or run beyond the last
    // element.
    auto list = pass({r, r, record(2024, 2, 1, 9, 0, "Other"), later, record(2024, 1, 1, 0, 0)},
                     at(2024, 4, 1, 0, 0));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].text, "Later");
}

TEST_F(store_fix_events, both_kinds_of_no_repetition_are_removed) {
    // Five zero steps mean no repetition. Such a record has to be removed like one without steps,
    // since adding zero would never bring it ahead of the present.
    auto zeros = record(2024, 3, 1, 9, 0, "zeros", {0, 0, 0, 0, 0});
    EXPECT_TRUE(pass({zeros}, at(2024, 3, 2, 0, 0)).empty());
}

TEST_F(store_fix_events, date_texts_are_rebuilt_also_when_nothing_moves) {
    // The record is still ahead, so its start stays as it is, yet the date text is written anew
    // from the date fields.
    auto list = pass({record(2024, 3, 1, 9, 0)}, at(2024, 1, 1, 0, 0));
    EXPECT_EQ(list[0].datestr, "Friday, March 1st, 2024");
}

TEST_F(store_fix_events, repeating_records_end_on_the_first_occurrence_ahead) {
    // The occurrence on 10 March at 09:00 is already three hours past at noon, so the record lands
    // on 11 March and its date text follows.
    auto list = pass({record(2020, 1, 1, 9, 0, "daily", {0, 0, 1, 0, 0})}, at(2024, 3, 10, 12, 0));
    EXPECT_EQ(start(list[0]), std::make_tuple(2024, 3, 11, 9, 0));
    EXPECT_EQ(list[0].datestr, "Monday, March 11th, 2024");

    // Counting quarters from 09:00 reaches 12:00, which is one microsecond past, so the next one,
    // 12:15, is taken.
    list = pass({record(2024, 3, 10, 9, 0, "quarter", {0, 0, 0, 0, 15})}, at(2024, 3, 10, 12, 0, 0, 1));
    EXPECT_EQ(start(list[0]), std::make_tuple(2024, 3, 10, 12, 15));

    // An occurrence exactly at the present is not past.
    list = pass({record(2024, 3, 10, 9, 0, "hourly", {0, 0, 0, 1, 0})}, at(2024, 3, 10, 12, 0));
    EXPECT_EQ(start(list[0]), std::make_tuple(2024, 3, 10, 12, 0));
}

TEST_F(store_fix_events, month_ends_carry_along_the_path) {
    struct carry_case {
        persk::event_record from;
        platform::tz::local_time now;
        std::tuple<int, int, int, int, int> expected;
    };
    // Each step adds to the fields and then carries the overflow, and the next step starts from
    // the carried date, not from the original day. That is why the 31st becomes the 3rd and stays
    // there, and why a yearly 29 February remains 1 March even in the leap year 2028.
    const carry_case cases[] = {
        // 31 February of a common year is 3 March; the next occurrences keep the 3rd.
        {record(2023, 1, 31, 9, 0, "m", {0, 1, 0, 0, 0}), at(2023, 2, 1, 0, 0), {2023, 3, 3, 9, 0}},
        {record(2023, 1, 31, 9, 0, "m", {0, 1, 0, 0, 0}), at(2023, 3, 4, 0, 0), {2023, 4, 3, 9, 0}},
        {record(2024, 1, 31, 9, 0, "m", {0, 1, 0, 0, 0}), at(2024, 2, 1, 0, 0), {2024, 3, 2, 9, 0}},
        // 29 February, yearly: 1 March ever after.
        {record(2024, 2, 29, 9, 0, "y", {1, 0, 0, 0, 0}), at(2024, 3, 1, 0, 0), {2025, 3, 1, 9, 0}},
        {record(2024, 2, 29, 9, 0, "y", {1, 0, 0, 0, 0}), at(2026, 1, 1, 0, 0), {2026, 3, 1, 9, 0}},
        {record(2024, 2, 29, 9, 0, "y", {1, 0, 0, 0, 0}), at(2028, 2, 1, 0, 0), {2028, 3, 1, 9, 0}},
        // 30 days from 31 January and from 30 January of a common year.
        {record(2023, 1, 31, 9, 0, "d", {0, 0, 30, 0, 0}), at(2023, 2, 1, 0, 0), {2023, 3, 2, 9, 0}},
        {record(2023, 1, 30, 9, 0, "d", {0, 0, 30, 0, 0}), at(2023, 2, 1, 0, 0), {2023, 3, 1, 9, 0}},
        // 24 months from March: two years on.
        {record(2022, 3, 15, 9, 0, "m", {0, 24, 0, 0, 0}), at(2022, 4, 1, 0, 0), {2024, 3, 15, 9, 0}},
        // 23 hours from 23:00; 45 minutes from minute 59.
        {record(2024, 3, 10, 23, 0, "h", {0, 0, 0, 23, 0}), at(2024, 3, 11, 0, 0), {2024, 3, 11, 22, 0}},
        {record(2024, 3, 10, 8, 59, "n", {0, 0, 0, 0, 45}), at(2024, 3, 10, 9, 0), {2024, 3, 10, 9, 44}},
        // Across the year's end.
        {record(2024, 12, 31, 23, 30, "d", {0, 0, 1, 0, 0}), at(2025, 1, 1, 0, 0), {2025, 1, 1, 23, 30}},
    };
    for (const carry_case& c : cases) {
        // A list of one record per case keeps the cases apart; the size is asserted before list[0]
        // is read.
        auto list = pass({c.from}, c.now);
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(start(list[0]), c.expected) << list[0].text;
    }
}

TEST_F(store_fix_events, fields_beyond_range_are_carried_even_when_not_past) {
    // The present lies years before the record, so no repetition step or removal is involved and
    // the carrying alone changes the fields.
    auto r = record(2024, 14, 31, 24, 60);
    auto list = pass({r}, at(2020, 1, 1, 0, 0));
    // Month 14 of 2024 is February 2025; 24:60 is 01:00 of the next day; 32 February is 4 March.
    EXPECT_EQ(start(list[0]), std::make_tuple(2025, 3, 4, 1, 0));
    EXPECT_EQ(list[0].datestr, "Tuesday, March 4th, 2025");
}

TEST_F(store_fix_events, a_long_way_behind_goes_in_one_pass) {
    // Every minute since the year 1: the pass still ends on the next minute.
    auto list = pass({record(1, 1, 1, 0, 0, "tick", {0, 0, 0, 0, 1})}, at(2024, 3, 10, 12, 0, 30));
    // More than a billion one-minute steps lie between the two dates, and the result must still be
    // the first whole minute after 12:00:30.
    EXPECT_EQ(start(list[0]), std::make_tuple(2024, 3, 10, 12, 1));
}

TEST_F(store_fix_events, the_present_is_read_for_every_record) {
    int readings = 0;
    auto list = std::vector{record(2024, 3, 1, 9, 0), record(2024, 3, 2, 9, 0)};
    // The clock is called once for each of the two records, so a pass does not judge its later
    // records by a time read at the beginning.
    dalvo::fix_events_in(list, [&] {
        ++readings;
        return at(2024, 1, 1, 0, 0);
    });
    EXPECT_EQ(readings, 2);
}

TEST_F(store_fix_events, a_failure_ends_the_pass_at_that_record) {
    // Month 0 makes the pass throw, unlike month 14 above, which is carried into the next year.
    auto bad = record(2024, 0, 1, 9, 0, "bad");
    auto list = std::vector{record(2024, 1, 1, 0, 0, "gone"), record(2024, 3, 1, 9, 0, "kept"), bad,
                            record(2024, 1, 2, 0, 0, "not visited")};
    EXPECT_THROW(dalvo::fix_events_in(list, fixed(at(2024, 2, 1, 0, 0))), std::out_of_range);
    // What was done before the throw stays done: the first record is removed and the second has
    // its new date text. The last one is past as well, but it is still there with its old text
    // because the pass never reached it.
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].text, "kept");
    EXPECT_EQ(list[0].datestr, "Friday, March 1st, 2024");
    EXPECT_EQ(list[1].text, "bad");
    EXPECT_EQ(list[2].text, "not visited");
    EXPECT_EQ(list[2].datestr, "stale");
}

// Sets the machine's zone ($TZ) for one test.
class machine_zone {
public:
    // The old value is copied into a string before setenv runs, as the pointer from getenv need
    // not survive a change to the variable.
    explicit machine_zone(const std::string& zone) {
        if (const char* old = std::getenv("TZ")) saved_ = old;
        ::setenv("TZ", zone.c_str(), 1);
    }
    // An empty saved_ means TZ was not set before, so it is unset again rather than set to an
    // empty text. Nested objects unwind in reverse order, each restoring the zone it found.
    ~machine_zone() {
        if (saved_) ::setenv("TZ", saved_->c_str(), 1);
        else ::unsetenv("TZ");
    }

private:
    std::optional<std::string> saved_;
};

// A record `minutes` from now on the clock of `zone`.
persk::event_record minutes_from_now(const std::string& zone, int minutes, const std::string& text) {
    auto now = platform::tz::now_in(zone);
    auto day = date::sys_days{date::year{now.year} / now.month / now.day};
    // The minute may leave 0 to 59 here, even below zero; the chrono sum carries it. From 23:30,
    // 120 minutes on gives 01:30 of the next day. Seconds are dropped, so the record starts up to
    // a minute early, which the hour-wide margins of the tests absorb.
    auto then = day + std::chrono::hours{now.hour} + std::chrono::minutes{now.minute + minutes};
    auto then_day = date::floor<date::days>(then);
    date::year_month_day ymd{then_day};
    date::hh_mm_ss time{then - then_day};
    return record(int(ymd.year()), int(unsigned(ymd.month())), int(unsigned(ymd.day())), int(time.hours().count()),
                  int(time.minutes().count()), text);
}

TEST_F(store_fix_events, the_shared_store_follows_the_machines_clock_whatever_the_main_clock) {
    machine_zone utc("UTC");
    // The main clock is in turn a real zone, a name that is no zone, and not set. None of them may
    // change the outcome or make the pass throw.
    for (const std::optional<std::string>& main : {std::optional<std::string>("UTC"),
                                                   std::optional<std::string>("Nowhere/Atlantis"),
                                                   std::optional<std::string>()}) {
        persk::main_clock = main;
        persk::events = {record(2000, 1, 1, 0, 0, "past"), record(2999, 1, 1, 0, 0, "ahead")};
        EXPECT_NO_THROW(dalvo::fix_events());
        ASSERT_EQ(persk::events.size(), 1u);
        EXPECT_EQ(persk::events[0].text, "ahead");
    }
}

TEST_F(store_fix_events, a_main_clock_ahead_of_the_machines_removes_no_event_before_it_happens) {
    // The machine keeps UTC; Tokyo is nine hours ahead, so there the events below lie in the past.
    machine_zone utc("UTC");
    persk::main_clock = "Asia/Tokyo";
    // If the machine reads 10:00, the records start at 12:00 and 08:00 while Tokyo reads 19:00.
    // Judged by the main clock, both would be removed.
    persk::events = {minutes_from_now("UTC", 120, "in two hours"), minutes_from_now("UTC", -120, "two hours ago")};
    dalvo::fix_events();
    ASSERT_EQ(persk::events.size(), 1u);
    EXPECT_EQ(persk::events[0].text, "in two hours");

    // Behind the machine's zone the other way round: nothing past on the machine's clock stays.
    machine_zone kiritimati("Pacific/Kiritimati");
    // Pago Pago is 25 hours behind Kiritimati, so by the main clock this record would still seem a
    // day ahead and would stay.
    persk::main_clock = "Pacific/Pago_Pago";
    persk::events = {minutes_from_now("Pacific/Kiritimati", -60, "an hour ago here")};
    dalvo::fix_events();
    EXPECT_TRUE(persk::events.empty());
}

TEST_F(store_fix_events, a_repeating_record_with_no_occurrence_left_in_the_calendar_goes_alone) {
    // The yearly record's next start would fall in the year 10000. It is dropped without an
    // exception and the pass goes on, as the removal of the record behind the daily one shows.
    auto list = pass({record(9999, 6, 1, 9, 0, "yearly", {1, 0, 0, 0, 0}), record(9999, 12, 31, 23, 0, "daily", {0, 0, 1, 0, 0}),
                      record(9999, 12, 31, 22, 0, "past")},
                     at(9999, 12, 31, 22, 30));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].text, "daily");
    list = pass(list, at(9999, 12, 31, 23, 30));
    EXPECT_TRUE(list.empty());
}

TEST_F(store_fix_events, dif_in_whole_seconds_either_way) {
    auto ten = record(2024, 3, 10, 10, 0);
    // The gap is 29.3 seconds and the fraction is cut off. The sign is dropped too: a present 30
    // seconds after the start also gives a positive 30.
    EXPECT_EQ(dalvo::dif(ten, at(2024, 3, 10, 9, 59, 30, 700000)), 29);
    EXPECT_EQ(dalvo::dif(ten, at(2024, 3, 10, 10, 0, 30)), 30);
    EXPECT_EQ(dalvo::dif(ten, at(2024, 3, 9, 9, 0, 0)), 90000);
    EXPECT_EQ(dalvo::dif(ten, at(2024, 3, 10, 10, 0, 0)), 0);
}

TEST_F(store_fix_events, difference_of_steps) {
    // True when the distance between the first two numbers is a multiple of the third, in either
    // order: 2020 to 2026 is 6, which 3 divides, while 5 is not. Equal numbers fit, and a step of
    // 0 gives true instead of a division by zero.
    EXPECT_TRUE(dalvo::difference(2020, 2026, 3));
    EXPECT_FALSE(dalvo::difference(2020, 2025, 3));
    EXPECT_TRUE(dalvo::difference(2026, 2020, 3));
    EXPECT_TRUE(dalvo::difference(5, 5, 7));
    EXPECT_TRUE(dalvo::difference(1, 99, 0));
    EXPECT_FALSE(dalvo::difference(10, 13, 2));
}

}  // namespace
