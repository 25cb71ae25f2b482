/*
 * Checks how repetition is translated between its forms: dalvo::get_repeat turns a choice text or
 * a recurrence rule into five steps of years, months, days, hours and minutes, and freq_name and
 * text_repeat turn steps back into words. The last test covers dalvo::bong, which decides from the
 * rule in persk::bong whether a given minute chimes.
 */
#include <gtest/gtest.h>

#include "dalvo/repetition.hpp"
#include "persk/persk.hpp"

using persk::repeat_steps;

namespace {

TEST(store_repetition, choice_texts_give_their_steps) {
    EXPECT_EQ(dalvo::get_repeat("Every 2 days."), (repeat_steps{0, 0, 2, 0, 0}));
    EXPECT_EQ(dalvo::get_repeat("Never."), (repeat_steps{0, 0, 0, 0, 0}));
    EXPECT_EQ(dalvo::get_repeat("This date every 10 years."), (repeat_steps{10, 0, 0, 0, 0}));
    // slist and tlist run in parallel: the text at an index has its steps at the same index, so an
    // entry added to one needs its partner in the other.
    for (std::size_t i = 0; i < persk::slist.size(); ++i) EXPECT_EQ(dalvo::get_repeat(persk::slist[i]), persk::tlist[i]);
}

TEST(store_repetition, recurrence_rules) {
    // A week is stored as 7 days times the interval, so an interval of 2 gives 14. Intervals below
    // 1 count as 1, and of two intervals the last wins. A missing or hourly frequency gives no
    // repetition, and BYDAY, UNTIL and WKST leave the steps unchanged.
    const std::pair<const char*, repeat_steps> cases[] = {
        {"RRULE:FREQ=WEEKLY", {0, 0, 7, 0, 0}},
        {"RRULE:FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,WE", {0, 0, 14, 0, 0}},
        // COUNT is how many occurrences there are: every day, five times.
        {"RRULE:FREQ=DAILY;COUNT=5", {0, 0, 1, 0, 0}},
        {"RRULE:FREQ=DAILY;COUNT=3;INTERVAL=2", {0, 0, 2, 0, 0}},
        {"RRULE:FREQ=DAILY;INTERVAL=2;COUNT=3", {0, 0, 2, 0, 0}},
        {"RRULE:FREQ=MONTHLY;INTERVAL=0", {0, 1, 0, 0, 0}},
        {"RRULE:FREQ=MONTHLY;INTERVAL=-3", {0, 1, 0, 0, 0}},
        {"RRULE:FREQ=YEARLY", {1, 0, 0, 0, 0}},
        {"RRULE:FREQ=HOURLY;INTERVAL=3", {0, 0, 0, 0, 0}},
        {"RRULE:INTERVAL=2", {0, 0, 0, 0, 0}},
        {"rrule:freq=daily", {0, 0, 1, 0, 0}},
        {"RRULE:FREQ=DAILY;UNTIL=20250101T000000Z;WKST=MO", {0, 0, 1, 0, 0}},
        {"RRULE:FREQ=DAILY;INTERVAL=4;INTERVAL=6", {0, 0, 6, 0, 0}},
    };
    for (const auto& [rule, expected] : cases) EXPECT_EQ(dalvo::get_repeat(rule), expected) << rule;
}

TEST(store_repetition, texts_that_are_no_rule_fail) {
    // A trailing semicolon is enough to fail, and so is a choice text without its full stop:
    // "Every day." is known, "Every day" is not.
    for (const char* bad : {"RRULE:FREQ=DAILY;", "", "RRULE:", "Every day", "RRULE:FREQ=DAILY;INTERVAL=two"})
        EXPECT_THROW(dalvo::get_repeat(bad), std::invalid_argument) << bad;
}

TEST(store_repetition, byte_strings_are_read_as_rules_only) {
    EXPECT_EQ(dalvo::get_repeat(dalvo::byte_string{"RRULE:FREQ=WEEKLY;INTERVAL=3"}), (repeat_steps{0, 0, 21, 0, 0}));
    // The same text is a valid choice when passed as ordinary text; the byte_string overload does
    // not look it up.
    EXPECT_THROW(dalvo::get_repeat(dalvo::byte_string{"Every day."}), std::invalid_argument);
}

TEST(store_repetition, spoken_repetition_texts) {
    // Zero parts are left out, the last part is joined with "and", and a count of 1 takes the
    // singular. Nothing is converted to a larger unit, so 24 months stay months, and a negative
    // step reads as no repetition.
    const std::pair<repeat_steps, const char*> cases[] = {
        {{0, 0, 0, 0, 0}, "Never."},
        {{0, 0, 0, 1, 0}, "Every 1 hour"},
        {{0, 0, 0, 0, 45}, "Every 45 minutes"},
        {{0, 0, 1, 2, 0}, "Every 1 day and 2 hours"},
        {{1, 2, 3, 0, 0}, "Every 1 year, 2 months and 3 days"},
        {{1, 1, 1, 1, 1}, "Every 1 year, 1 month, 1 day, 1 hour and 1 minute"},
        {{0, 0, -1, 0, 0}, "Never."},
        {{0, 24, 0, 0, 0}, "Every 24 months"},
    };
    for (const auto& [steps, expected] : cases) {
        EXPECT_EQ(dalvo::freq_name(steps), expected);
        EXPECT_EQ(dalvo::text_repeat(steps), expected);
    }
    // Given a text instead of steps, freq_name hands "Never." back, while text_repeat throws for a
    // text it does not know.
    EXPECT_EQ(dalvo::freq_name(std::string("Never.")), "Never.");
    EXPECT_THROW(dalvo::text_repeat(std::string("Daily")), std::invalid_argument);
}

TEST(store_repetition, every_choice_reads_back_without_its_full_stop) {
    EXPECT_EQ(dalvo::freq_name(dalvo::get_repeat("Every day.")), "Every 1 day");
    EXPECT_EQ(dalvo::freq_name(dalvo::get_repeat("Every 23 hours.")), "Every 23 hours");
    // Only the steps survive the round trip, so the wording of the choice is lost and the count is
    // spelled out.
    EXPECT_EQ(dalvo::freq_name(dalvo::get_repeat("This day every year.")), "Every 1 year");
}

TEST(store_repetition, chime_rule) {
    struct chime_case {
        const char* rule;
        int minute;
        bool chimes;
    };
    // Minute 60 counts as the full hour. A rule that is not known, like "Sometimes.", does not
    // chime and does not throw.
    const chime_case cases[] = {
        {"Hourly.", 0, true},  {"Hourly.", 60, true}, {"Hourly.", 30, false},
        {"Every 15 minutes.", 45, true}, {"Every 15 minutes.", 15, true}, {"Every 15 minutes.", 50, false},
        {"Every 30 minutes.", 30, true}, {"Every 30 minutes.", 0, true}, {"Every 30 minutes.", 15, false},
        {"Only on the 45th minute.", 45, true}, {"Only on the 45th minute.", 0, false},
        {"Never.", 0, false}, {"Never.", 45, false}, {"Sometimes.", 0, false},
    };
    for (const chime_case& c : cases) {
        // The rule is not an argument: dalvo::bong reads it from the shared setting, so it has to
        // be stored before the call.
        persk::bong = c.rule;
        EXPECT_EQ(dalvo::bong(c.minute), c.chimes) << c.rule << " " << c.minute;
    }
}

}  // namespace
