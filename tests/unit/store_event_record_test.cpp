/*
 * Checks how new_event turns loosely typed input into a stored record. Hours, minutes and
 * repetition may come as numbers, steps or text, and the text hours are read according to the
 * shared persk::format. The date text, the owner's answer and the repeat steps are derived from
 * the arguments. Bad text and impossible dates throw, while odd numeric times are kept. Most tests
 * go through the fixture's build, and those that vary the date call new_event directly.
 */
#include <gtest/gtest.h>

#include <thread>

#include "dalvo/event_record.hpp"
#include "persk/persk.hpp"
#include "store_support.hpp"

using dalvo::new_event;
using dalvo::time_value;

namespace {

class store_event_record : public ::testing::Test {
protected:
    // Tests that depend on how a text hour is read set persk::format themselves after this reset.
    void SetUp() override { store_test::reset_shared_state(); }

    // Fixes the date at 1 March 2024 along with the title and category, so a test spells out just
    // the arguments it is about. The defaults describe a single event with no attendees.
    static persk::event_record build(const time_value& hour, const time_value& minute = 0,
                                     std::vector<persk::attendee_entry> attenders = {},
                                     dalvo::repeat_value repeat = std::string("Never."), dalvo::new_event_options options = {}) {
        return new_event(2024, 3, 1, hour, minute, "Work", repeat, "Stand-up", "Single.", {true, false, false},
                         std::move(attenders), "", "", std::move(options));
    }
};

TEST_F(store_event_record, hours_in_the_twelve_hour_format) {
    persk::format = 12;
    // Text hours are counted from 00 to 11 with 12 added for P.M., so "07 P.M." is 19 and "00
    // P.M." is noon. Plain numbers are already 24-hour values and pass unchanged even in this
    // format, as 15 does.
    const std::pair<time_value, int> cases[] = {{std::string("07 P.M."), 19}, {std::string("00 P.M."), 12},
                                                {std::string("00 A.M."), 0},  {std::string("11 A.M."), 11},
                                                {std::string("11 P.M."), 23}, {9, 9},
                                                {15, 15}};
    for (const auto& [hour, expected] : cases) EXPECT_EQ(build(hour).hour, expected);
}

TEST_F(store_event_record, hours_in_the_twenty_four_hour_format) {
    persk::format = 24;
    EXPECT_EQ(build(std::string("07")).hour, 7);
    EXPECT_EQ(build(23).hour, 23);
    EXPECT_EQ(build(7, std::string("05")).minute, 5);
    EXPECT_THROW(build(std::string("seven")), std::invalid_argument);
    // A leading digit is not enough: the whole text has to be a number, so "5 past" is refused
    // instead of being read as 5.
    EXPECT_THROW(build(7, std::string("5 past")), std::invalid_argument);
}

// The Settings screen changes the format on the toolkit thread while a pull builds records on
// the sync thread (ThreadSanitizer watches this one).
TEST_F(store_event_record, the_hour_format_may_change_while_another_thread_builds_records) {
    std::thread settings_button([] {
        for (int press = 0; press < 2000; ++press) persk::format = press % 2 ? 12 : 24;
    });
    // "07" has no A.M. or P.M., so it means 7 under either format and the expected value holds
    // however the two threads interleave.
    for (int pulled = 0; pulled < 2000; ++pulled) EXPECT_EQ(dalvo::stored_hour(std::string("07")), 7);
    // The join comes before the write below, so the two threads don't write the format at once.
    // The last press, 1999, is odd and leaves it at 12.
    settings_button.join();
    persk::format = 24;
}

TEST_F(store_event_record, fields_as_given_and_derived) {
    persk::format = 24;
    dalvo::new_event_options given;
    given.location = "Room 4";
    given.org = "Ann";
    // The "declined" passed here does not reach the record: with an empty attendee list the answer
    // comes out as "attending".
    auto r = new_event(2024, 3, 1, 9, 30, "Work", std::string("Every day."), "Stand-up", "Repetitive.",
                       {true, true, false}, {}, "ignored", "declined", given);
    EXPECT_EQ(r.year, 2024);
    EXPECT_EQ(r.month, 3);
    EXPECT_EQ(r.day, 1);
    EXPECT_EQ(r.hour, 9);
    EXPECT_EQ(r.minute, 30);
    EXPECT_EQ(r.category, "Work");
    EXPECT_EQ(r.alarmtype, "Repetitive.");
    EXPECT_EQ(r.reminders, (std::vector<bool>{true, true, false}));
    EXPECT_EQ(r.confirmed, "attending");
    // Stays empty although the options carry "Room 4", whereas org is taken from the same options.
    EXPECT_EQ(r.location, "");
    EXPECT_EQ(r.datestr, "Friday, March 1st, 2024");
    EXPECT_EQ(r.org, "Ann");
    EXPECT_EQ(r.repeat, (persk::repeat_steps{0, 0, 1, 0, 0}));
    EXPECT_EQ(r.text, "Stand-up");
    EXPECT_TRUE(r.google_id.empty());
    EXPECT_TRUE(r.microsoft_id.empty());
    // Without an org in the options the record falls back to "You.".
    EXPECT_EQ(build(9).org, "You.");
}

// Covers the endings st, th and nd, and weekdays in different years, including a leap day.
TEST_F(store_event_record, date_texts) {
    EXPECT_EQ(new_event(2021, 3, 1, 9, 0, "", std::string("Never."), "", "", {}, {}, "", "").datestr,
              "Monday, March 1st, 2021");
    EXPECT_EQ(new_event(2024, 2, 29, 9, 0, "", std::string("Never."), "", "", {}, {}, "", "").datestr,
              "Thursday, February 29th, 2024");
    EXPECT_EQ(new_event(2023, 12, 22, 9, 0, "", std::string("Never."), "", "", {}, {}, "", "").datestr,
              "Friday, December 22nd, 2023");
}

TEST_F(store_event_record, own_answer_comes_from_the_own_attendee_entry) {
    using persk::attendee_entry;
    EXPECT_EQ(build(9, 0, {}).confirmed, "attending");
    EXPECT_EQ(build(9, 0, {{"me@example.org", "tentative", true}}).confirmed, "tentative");
    // An entry counts as one's own only when its flag is true; a missing flag and false are both
    // passed over, so two declined guests leave "attending".
    EXPECT_EQ(build(9, 0, {{"a@example.org", "declined", std::nullopt}, {"b@example.org", "declined", false}}).confirmed,
              "attending");
    // The last own entry wins.
    EXPECT_EQ(build(9, 0, {{"me@example.org", "tentative", true}, {"me2@example.org", "declined", true}}).confirmed,
              "declined");
    auto r = build(9, 0, {{"a@example.org", "needsAction", std::nullopt}});
    EXPECT_EQ(r.attenders.size(), 1u);
}

TEST_F(store_event_record, repetition_as_text_or_steps) {
    EXPECT_EQ(build(9, 0, {}, std::string("Every day.")).repeat, (persk::repeat_steps{0, 0, 1, 0, 0}));
    EXPECT_EQ(build(9, 0, {}, persk::repeat_steps{0, 2, 0, 3, 0}).repeat, (persk::repeat_steps{0, 2, 0, 3, 0}));
    // The steps have no slot for weeks, so a weekly rule becomes 7 days.
    EXPECT_EQ(build(9, 0, {}, std::string("RRULE:FREQ=WEEKLY")).repeat, (persk::repeat_steps{0, 0, 7, 0, 0}));
    // Unknown text throws instead of quietly becoming an event that does not repeat.
    EXPECT_THROW(build(9, 0, {}, std::string("Fortnightly")), std::invalid_argument);
}

// Covers a day past the month's end, 29 February outside a leap year, month 13 and day 0. These
// throw out_of_range, unlike unreadable text, which throws invalid_argument.
TEST_F(store_event_record, dates_that_do_not_exist_fail) {
    EXPECT_THROW(new_event(2024, 2, 30, 9, 0, "", std::string("Never."), "", "", {}, {}, "", ""), std::out_of_range);
    EXPECT_THROW(new_event(2023, 2, 29, 9, 0, "", std::string("Never."), "", "", {}, {}, "", ""), std::out_of_range);
    EXPECT_THROW(new_event(2024, 13, 1, 9, 0, "", std::string("Never."), "", "", {}, {}, "", ""), std::out_of_range);
    EXPECT_THROW(new_event(2024, 4, 0, 9, 0, "", std::string("Never."), "", "", {}, {}, "", ""), std::out_of_range);
}

TEST_F(store_event_record, times_out_of_range_are_kept_without_copies) {
    // 25:75 is neither refused nor carried over into the next day, so code that reads records has
    // to cope with such times.
    auto r = build(25, 75);
    EXPECT_EQ(r.hour, 25);
    EXPECT_EQ(r.minute, 75);
}

TEST_F(store_event_record, no_copies_without_a_sign_in_or_calendars) {
    // Not signed in: the bare ids stay, nothing is asked of any service.
    dalvo::new_event_options asked;
    asked.ag = asked.am = true;
    asked.gc = {{"primary", std::nullopt}};
    asked.mc = {"Calendar"};
    auto r = build(9, 0, {}, std::string("Never."), asked);
    // Ends the test if the list is empty, because gc[0] is read next.
    ASSERT_EQ(r.gc.size(), 1u);
    EXPECT_EQ(r.gc[0], (persk::cloud_link{"primary", std::nullopt}));
    EXPECT_TRUE(r.microsoft_id.empty());
    EXPECT_EQ(r.mc, (std::vector<std::string>{"Calendar"}));
}

}  // namespace
