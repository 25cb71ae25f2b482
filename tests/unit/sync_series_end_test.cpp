// Which cloud series have no occurrence left: Google's recurrence lines and Graph's pattern and
// range, read at a given moment.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "dalvo/cloud/graph_event.hpp"
#include "dalvo/repeating_series.hpp"
#include "dalvo/sync/series_end.hpp"

namespace {

using std::chrono::sys_seconds;

sys_seconds utc(int year, int month, int day, int hour, int minute) {
    using namespace std::chrono;
    // The parameters hide the chrono names year, month and day, which is why year is written with
    // its full name here. Dividing a year by two plain numbers gives a date in the order year,
    // month, day. No check is made that the date exists.
    return sys_days{std::chrono::year{year} / month / day} + hours{hour} + minutes{minute};
}

// Wednesday, 5 June 2024, 12:00 UTC (14:00 in Berlin).
const sys_seconds noon = utc(2024, 6, 5, 12, 0);

// Builds an item of a repeating Google event from its start, its zone and its recurrence lines,
// the last exactly as given so that a test can pass broken ones.
nlohmann::json google_series(const std::string& start, const std::string& zone, std::vector<std::string> lines) {
    nlohmann::json item = {{"id", "series"},
                           {"summary", "Series"},
                           {"organizer", {{"email", "boss@example.com"}}},
                           {"recurrence", lines}};
    // Only a start with a time contains a T; without it the item is an all-day one and the zone
    // argument is ignored, so callers pass "".
    if (start.find('T') == std::string::npos)
        item["start"] = {{"date", start}};
    else
        item["start"] = {{"dateTime", start}, {"timeZone", zone}};
    return item;
}

}  // namespace

TEST(google_series_over, when_no_occurrence_starts_at_or_after_the_moment) {
    struct series_case {
        const char* what;
        nlohmann::json item;
        sys_seconds now;
        bool over;
    };
    // Each expected answer follows from the last start left after all lines are applied. Ten
    // yearly occurrences from 2019 reach 2028, so that series goes on. Three daily ones from 4
    // June end on 6 June at 10:00 UTC; excluding that one leaves nothing after noon on the 5th,
    // while excluding the 5th still leaves the 6th. The exclusion at 12:00 in Berlin hits the same
    // occurrence, being 10:00 UTC. In the row with a line break inside one string, both dates are
    // long past, so reading it would give true; false shows that it was not accepted.
    const std::vector<series_case> cases = {
        {"weekly, until a day of 2020",
         google_series("2019-11-04T10:00:00+01:00", "Europe/Berlin", {"RRULE:FREQ=WEEKLY;UNTIL=20200106T235959Z"}), noon,
         true},
        {"weekly, three times in 2019",
         google_series("2019-11-04T10:00:00+01:00", "Europe/Berlin", {"RRULE:FREQ=WEEKLY;COUNT=3"}), noon, true},
        {"yearly, ten times from 2019", google_series("2019-06-01T10:00:00Z", "UTC", {"RRULE:FREQ=YEARLY;COUNT=10"}),
         noon, false},
        {"weekly without end", google_series("2019-11-04T10:00:00+01:00", "Europe/Berlin", {"RRULE:FREQ=WEEKLY;BYDAY=MO"}),
         noon, false},
        {"weekly until 2099", google_series("2019-11-04T10:00:00Z", "UTC", {"RRULE:FREQ=WEEKLY;UNTIL=20991231T000000Z"}),
         noon, false},
        {"all day, yearly until a date passed", google_series("2019-06-01", "", {"RRULE:FREQ=YEARLY;UNTIL=20240601"}),
         noon, true},
        {"all day, yearly until a date to come", google_series("2019-06-07", "", {"RRULE:FREQ=YEARLY;UNTIL=20240607"}),
         noon, false},
        // Daily at 10:00 in Berlin on 3, 4 and 5 June: the last at 08:00 UTC.
        {"the last occurrence minutes ahead",
         google_series("2024-06-03T10:00:00+02:00", "Europe/Berlin", {"RRULE:FREQ=DAILY;COUNT=3"}),
         utc(2024, 6, 5, 7, 59), false},
        {"the last occurrence starting now",
         google_series("2024-06-03T10:00:00+02:00", "Europe/Berlin", {"RRULE:FREQ=DAILY;COUNT=3"}),
         utc(2024, 6, 5, 8, 0), false},
        {"the last occurrence a minute past",
         google_series("2024-06-03T10:00:00+02:00", "Europe/Berlin", {"RRULE:FREQ=DAILY;COUNT=3"}),
         utc(2024, 6, 5, 8, 1), true},
        // UNTIL in UTC against a series on New York's clock: the last is 09:00 EDT, 13:00 UTC.
        {"until in UTC, the last still ahead",
         google_series("2024-05-01T09:00:00-04:00", "America/New_York", {"RRULE:FREQ=DAILY;UNTIL=20240605T130000Z"}),
         utc(2024, 6, 5, 12, 59), false},
        {"until in UTC, the last just past",
         google_series("2024-05-01T09:00:00-04:00", "America/New_York", {"RRULE:FREQ=DAILY;UNTIL=20240605T130000Z"}),
         utc(2024, 6, 5, 13, 1), true},
        {"an ended rule with an extra date to come",
         google_series("2019-11-04T10:00:00Z", "UTC",
                       {"RRULE:FREQ=WEEKLY;COUNT=3", "RDATE:20200101T100000Z,20250101T100000Z"}),
         noon, false},
        {"an ended rule whose extra dates are past",
         google_series("2019-11-04T10:00:00Z", "UTC", {"RRULE:FREQ=WEEKLY;COUNT=3", "RDATE;VALUE=DATE:20200101"}), noon,
         true},
        {"the one occurrence left is excluded",
         google_series("2024-06-04T10:00:00Z", "UTC", {"RRULE:FREQ=DAILY;COUNT=3", "EXDATE:20240606T100000Z"}), noon,
         true},
        {"excluded on another clock",
         google_series("2024-06-04T10:00:00Z", "UTC",
                       {"EXDATE;TZID=Europe/Berlin:20240606T120000", "RRULE:FREQ=DAILY;COUNT=3"}),
         noon, true},
        {"another occurrence excluded",
         google_series("2024-06-04T10:00:00Z", "UTC", {"RRULE:FREQ=DAILY;COUNT=3", "EXDATE:20240605T100000Z"}), noon,
         false},
        // Unknown ground keeps the series as the store has always kept it.
        {"a frequency that is none", google_series("2019-11-04T10:00:00Z", "UTC", {"RRULE:FREQ=SOMETIMES;COUNT=3"}),
         noon, false},
        {"a line that brings in another",
         google_series("2019-11-04T10:00:00Z", "UTC", {"RRULE:FREQ=DAILY;COUNT=1\r\nRDATE:20200101T100000Z"}), noon,
         false},
        {"a line that is no rule", google_series("2019-11-04T10:00:00Z", "UTC", {"SUMMARY:COUNT=1"}), noon, false},
        {"no series", nlohmann::json{{"id", "one"}, {"start", {{"dateTime", "2019-11-04T10:00:00Z"}}}}, noon, false},
    };
    // The zone passed here is the local one, separate from the zone each item names for itself.
    for (const auto& c : cases) EXPECT_EQ(dalvo::google_series_over(c.item, "Europe/Berlin", c.now), c.over) << c.what;
}

// has_occurrence_from throws on a rule it cannot read, whereas google_series_over answers false
// for the same FREQ=SOMETIMES line. Code that calls this function directly has to handle
// unreadable_series itself.
TEST(has_occurrence_from, a_rule_without_end_needs_no_iterator_and_an_unreadable_one_fails) {
    dalvo::repeating_series endless;
    // The first rule ended in 2020 and the second has neither COUNT nor UNTIL. One open rule is
    // enough for a later occurrence, so the answer must not depend on the first line alone.
    endless.lines = {"RRULE:FREQ=WEEKLY;UNTIL=20200106T235959Z", "RRULE:FREQ=MONTHLY"};
    endless.start.year = 2019;
    endless.start.month = 11;
    endless.start.day = 4;
    EXPECT_TRUE(dalvo::has_occurrence_from(endless, noon)) << "the second rule never ends";

    // Copying keeps a valid start, so only the lines can be the cause of the exception.
    dalvo::repeating_series unreadable = endless;
    unreadable.lines = {"RRULE:FREQ=SOMETIMES;COUNT=3"};
    EXPECT_THROW(dalvo::has_occurrence_from(unreadable, noon), dalvo::unreadable_series);
    // FREQ and COUNT are fine in this line; the 5000 characters after them must still end in
    // unreadable_series and not in another type of exception, which EXPECT_THROW would report.
    unreadable.lines.assign(1, "RRULE:FREQ=DAILY;COUNT=3;" + std::string(5000, 'X'));
    EXPECT_THROW(dalvo::has_occurrence_from(unreadable, noon), dalvo::unreadable_series);
}

namespace {

// Builds the JSON of a series as Graph sends it, to be read by read_event. The start is given
// without fractions of a second, because seven digits of them are added here.
nlohmann::json outlook_series(const std::string& start, const std::string& zone, nlohmann::json pattern,
                              nlohmann::json range, bool all_day = false) {
    return {{"id", "AAMkSeries"},
            {"subject", "Series"},
            {"type", "seriesMaster"},
            {"isAllDay", all_day},
            {"start", {{"dateTime", start + ".0000000"}, {"timeZone", zone}}},
            {"recurrence", {{"pattern", pattern}, {"range", range}}}};
}

// A range that ends after a number of occurrences, the start included: daily from 4 November 2019
// with 3 ends on 6 November.
nlohmann::json numbered(int times, const std::string& zone = "W. Europe Standard Time") {
    return {{"type", "numbered"}, {"numberOfOccurrences", times}, {"recurrenceTimeZone", zone}};
}

// A range that ends with a day. The date has no time or offset, so the zone decides which
// occurrences still fall on it; the default is a Windows zone name, not one like "Europe/Berlin".
nlohmann::json until(const std::string& date, const std::string& zone = "W. Europe Standard Time") {
    return {{"type", "endDate"}, {"endDate", date}, {"recurrenceTimeZone", zone}};
}

}  // namespace

TEST(outlook_series_over, reads_every_pattern_with_its_range) {
    // Noon is on a Wednesday, so with an end on Friday, 7 June the last Monday is 3 June and the
    // series is over. Adding Friday to the days gives it one more start.
    const nlohmann::json weekly_monday = {{"type", "weekly"}, {"interval", 1}, {"daysOfWeek", {"monday"}}};
    // The last Friday of June 2024 is the 28th. A range ending on the 27th has its last occurrence
    // on 31 May, and one day more brings June's back in.
    const nlohmann::json last_friday = {
        {"type", "relativeMonthly"}, {"interval", 1}, {"daysOfWeek", {"friday"}}, {"index", "last"}};
    struct series_case {
        const char* what;
        nlohmann::json resource;
        sys_seconds now;
        bool over;
    };
    // Counted ranges are worked out from the pattern: the 15th, twelve times from January, reaches
    // December 2024. Five times 1 June from 2020 ends on 1 June 2024, four days before noon, but
    // the fifth first Thursday is 6 June, a day after it. For "noEnd" the type decides and the
    // endDate of year 1 is ignored. The "hourly" pattern would be long over by its count of three,
    // yet a pattern that is not known keeps the series.
    const std::vector<series_case> cases = {
        {"daily, three times in 2019",
         outlook_series("2019-11-04T09:00:00", "UTC", {{"type", "daily"}, {"interval", 1}}, numbered(3)), noon, true},
        {"weekly, ended in 2020", outlook_series("2019-11-04T09:00:00", "UTC", weekly_monday, until("2020-01-06")), noon,
         true},
        {"weekly on Mondays, ending this Friday after the last Monday",
         outlook_series("2024-05-06T08:00:00", "UTC", weekly_monday, until("2024-06-07")), noon, true},
        {"weekly on Mondays and Fridays, ending this Friday",
         outlook_series("2024-05-06T08:00:00", "UTC",
                        {{"type", "weekly"}, {"interval", 1}, {"daysOfWeek", {"monday", "friday"}},
                         {"firstDayOfWeek", "sunday"}},
                        until("2024-06-07")),
         noon, false},
        {"monthly on the 15th, twelve times from January",
         outlook_series("2024-01-15T08:00:00", "UTC", {{"type", "absoluteMonthly"}, {"interval", 1}, {"dayOfMonth", 15}},
                        numbered(12)),
         noon, false},
        {"on the last Friday, ending the day before June's",
         outlook_series("2024-01-26T08:00:00", "UTC", last_friday, until("2024-06-27")), noon, true},
        {"on the last Friday, ending on June's",
         outlook_series("2024-01-26T08:00:00", "UTC", last_friday, until("2024-06-28")), noon, false},
        {"every 1 June, five times from 2020",
         outlook_series("2020-06-01T08:00:00", "UTC",
                        {{"type", "absoluteYearly"}, {"interval", 1}, {"month", 6}, {"dayOfMonth", 1}}, numbered(5)),
         noon, true},
        {"the first Thursday of June, five times from 2020",
         outlook_series("2020-06-04T08:00:00", "UTC",
                        {{"type", "relativeYearly"}, {"interval", 1}, {"month", 6}, {"daysOfWeek", {"thursday"}},
                         {"index", "first"}},
                        numbered(5)),
         noon, false},
        {"daily without end",
         outlook_series("2019-11-04T09:00:00", "UTC", {{"type", "daily"}, {"interval", 1}},
                        {{"type", "noEnd"}, {"endDate", "0001-01-01"}}),
         noon, false},
        // 09:00 in Los Angeles is 16:00 UTC in summer; the end date is a day on that clock.
        {"ending today on a Windows zone's clock, the last still ahead",
         outlook_series("2024-06-01T16:00:00", "UTC", {{"type", "daily"}, {"interval", 1}},
                        until("2024-06-05", "Pacific Standard Time")),
         utc(2024, 6, 5, 15, 59), false},
        {"ending today on a Windows zone's clock, the last past",
         outlook_series("2024-06-01T16:00:00", "UTC", {{"type", "daily"}, {"interval", 1}},
                        until("2024-06-05", "Pacific Standard Time")),
         utc(2024, 6, 5, 16, 1), true},
        {"all day, ended yesterday",
         outlook_series("2024-06-01T00:00:00", "UTC", {{"type", "daily"}, {"interval", 1}}, until("2024-06-04"), true),
         noon, true},
        {"a pattern of no known type",
         outlook_series("2019-11-04T09:00:00", "UTC", {{"type", "hourly"}, {"interval", 1}}, numbered(3)), noon, false},
    };
    // The resources go through read_event first, so a row also fails when the pattern or range is
    // lost between the JSON and the outlook_event.
    for (const auto& c : cases) {
        const dalvo::cloud::outlook_event event = dalvo::cloud::graph::read_event(c.resource, "calendar", "Europe/Berlin");
        EXPECT_EQ(dalvo::outlook_series_over(event, c.now), c.over) << c.what;
    }
}
