// Starts given in a zone, far from today, as the import and both services' pulls turn them into
// records on the local clock; a start the move takes out of the years 1 to 9999 is refused.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <spdlog/sinks/ringbuffer_sink.h>

#include "dalvo/cloud/graph_event.hpp"
#include "dalvo/ical_import.hpp"
#include "dalvo/ical_read.hpp"
#include "dalvo/sync/pulled_records.hpp"
#include "persk/persk.hpp"
#include "platform/log.hpp"

namespace {

// A clock reading to the minute with no zone of its own. The defaulted comparison goes field by
// field, so two readings taken in different zones compare equal whenever their digits match.
struct minute_of {
    int year, month, day, hour, minute;
    bool operator==(const minute_of&) const = default;
};

// The year is padded to four digits, so year 1 comes out as 0001-01-01T03:00:00. No offset is
// written; the JSON builders below name the zone in a field of its own.
std::string text_of(const minute_of& m) {
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:00", m.year, m.month, m.day, m.hour, m.minute);
    return text;
}

std::string ical_text_of(const minute_of& m) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d%02d%02dT%02d%02d00", m.year, m.month, m.day, m.hour, m.minute);
    return text;
}

minute_of start_of(const persk::event_record& r) { return {r.year, r.month, r.day, r.hour, r.minute}; }

// One row drives all three table tests. The import and the Google pull read zone and written, the
// Graph pull reads utc, and all must land on the same expected minute, so a new row has to give
// one instant both ways.
struct zoned_start {
    const char* what;
    const char* zone;       // the zone the start is written in
    minute_of written;      // the start on that zone's clock
    // Seconds are dropped here: 09:00 in New York in 1600 is 13:56:02 UTC, kept as 13:56. London
    // then takes off 1:15, giving 13:54:47 from the written start and 13:54:45 from this one, both
    // 13:54 to the minute.
    minute_of utc;          // the same instant in UTC (minutes), as Graph answers by default
    const char* local_zone;
    // For example, 15:00 UTC on 9999-12-31 is midnight on 10000-01-01 in Tokyo, and 03:00 UTC on 1
    // January of year 1 is still 31 December of year 0 in New York; both are refused.
    std::optional<minute_of> expected;  // on the local clock; none when refused
};

// Expected values worked out by hand from the zones' rules (and checked against Python's zoneinfo):
// before its first listed change a zone keeps its local mean time (New York -4:56:02, London
// -0:01:15); after 2037 the zones follow the rule their files end with.
const std::vector<zoned_start> cases = {
    {"1600, local mean time on both sides", "America/New_York", {1600, 7, 1, 9, 0}, {1600, 7, 1, 13, 56},
     "Europe/London", minute_of{1600, 7, 1, 13, 54}},
    {"1900, before summer time", "Asia/Tokyo", {1900, 1, 15, 9, 0}, {1900, 1, 15, 0, 0}, "Europe/London",
     minute_of{1900, 1, 15, 0, 0}},
    {"2061, London's summer from a southern winter", "Australia/Sydney", {2061, 7, 29, 6, 0}, {2061, 7, 28, 20, 0},
     "Europe/London", minute_of{2061, 7, 28, 21, 0}},
    {"2061, summer on both sides", "America/New_York", {2061, 7, 28, 16, 0}, {2061, 7, 28, 20, 0},
     "Europe/London", minute_of{2061, 7, 28, 21, 0}},
    {"2300, a southern summer into the year before", "Australia/Sydney", {2300, 1, 1, 10, 0},
     {2299, 12, 31, 23, 0}, "Europe/London", minute_of{2299, 12, 31, 23, 0}},
    {"2300, summer on both sides", "Europe/Paris", {2300, 7, 1, 14, 0}, {2300, 7, 1, 12, 0}, "Europe/London",
     minute_of{2300, 7, 1, 13, 0}},
    {"9999, the last minute", "America/New_York", {9999, 12, 31, 18, 59}, {9999, 12, 31, 23, 59}, "Europe/London",
     minute_of{9999, 12, 31, 23, 59}},
    {"into the year 10000", "America/New_York", {9999, 12, 31, 10, 0}, {9999, 12, 31, 15, 0}, "Asia/Tokyo",
     std::nullopt},
    {"into the year 0", "UTC", {1, 1, 1, 3, 0}, {1, 1, 1, 3, 0}, "America/New_York", std::nullopt},
};

// Each string is a whole DTSTART line without its line ending. Events keep the order given, which
// lets a test tell by position which ones survived.
std::string calendar_with(const std::vector<std::string>& starts) {
    std::string text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//EN\r\n";
    for (const std::string& start : starts)
        text += "BEGIN:VEVENT\r\n" + start + "\r\nSUMMARY:Far off\r\nEND:VEVENT\r\n";
    return text + "END:VCALENDAR\r\n";
}

// The calendar carries no VTIMEZONE block, so the zone name is all the reader has to go by.
std::string ical_start(const zoned_start& c) {
    return std::string("DTSTART;TZID=") + c.zone + ":" + ical_text_of(c.written);
}

nlohmann::json google_item(const zoned_start& c) {
    return {{"id", "g1"},
            {"status", "confirmed"},
            {"summary", "Far off"},
            {"start", {{"dateTime", text_of(c.written)}, {"timeZone", c.zone}}},
            {"organizer", {{"email", "me@example.com"}, {"self", true}}}};
}

// Always gives the start in UTC, with a seven-digit fraction after the seconds, so this path tests
// only the step from UTC to the local zone.
nlohmann::json graph_resource(const zoned_start& c) {
    return {{"id", "AAMk-1"},
            {"subject", "Far off"},
            {"isAllDay", false},
            {"start", {{"dateTime", text_of(c.utc) + ".0000000"}, {"timeZone", "UTC"}}}};
}

// The log lines the test's steps write.
struct log_lines {
    std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(64);
    log_lines() { platform::log::shared_sink()->add_sink(sink); }
    ~log_lines() { platform::log::shared_sink()->remove_sink(sink); }
    bool any_with(const std::string& part) const {
        for (const std::string& line : sink->last_formatted())
            if (line.find(part) != std::string::npos) return true;
        return false;
    }
};

}  // namespace

TEST(zoned_starts, the_import_moves_each_to_the_local_clock_or_refuses_it) {
    for (const zoned_start& c : cases) {
        SCOPED_TRACE(c.what);
        const auto records = dalvo::ical::records_of(dalvo::ical::read_events(calendar_with({ical_start(c)}), c.local_zone));
        // The import refuses by leaving the event out, not by throwing, so the only event refused
        // means an empty list.
        if (!c.expected) {
            EXPECT_TRUE(records.empty());
            continue;
        }
        // An ASSERT, since the lines after it index the first record; a failure here also ends the
        // loop over the remaining cases.
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(start_of(records[0]), *c.expected);
        EXPECT_FALSE(records[0].datestr.empty());
    }
}

TEST(zoned_starts, a_refused_import_start_is_logged_and_the_others_kept) {
    const log_lines log;
    // Placed between two good starts, so the test also shows that reading goes on after a refusal.
    const std::string far = "DTSTART;TZID=America/New_York:99991231T100000";
    const auto records = dalvo::ical::records_of(dalvo::ical::read_events(
        calendar_with({"DTSTART:20270115T080000", far, "DTSTART:20270116T080000"}), "Asia/Tokyo"));
    ASSERT_EQ(records.size(), 2u);
    // These starts name no zone and stay as written on the Tokyo clock. The extra parentheses keep
    // the macro from splitting the braces at their commas.
    EXPECT_EQ(start_of(records[0]), (minute_of{2027, 1, 15, 8, 0}));
    EXPECT_EQ(start_of(records[1]), (minute_of{2027, 1, 16, 8, 0}));
    EXPECT_TRUE(log.any_with("the import: an event left out of the store: no such date and time: 10000-1-1 0:0"));
}

TEST(zoned_starts, a_google_pull_moves_each_to_the_local_clock_or_refuses_it) {
    for (const zoned_start& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.expected) {
            // One call both converts and builds the record, so the refusal surfaces here as an
            // exception.
            EXPECT_THROW(dalvo::google_record(google_item(c), "me@example.com", c.local_zone), std::invalid_argument);
            continue;
        }
        const persk::event_record record = dalvo::google_record(google_item(c), "me@example.com", c.local_zone);
        EXPECT_EQ(start_of(record), *c.expected);
    }
}

TEST(zoned_starts, a_graph_pull_moves_each_to_the_local_clock_or_refuses_it) {
    const dalvo::cloud::outlook_calendar calendar{"cal-1", "Work", "Robin Example", "robin@example.com"};
    for (const zoned_start& c : cases) {
        SCOPED_TRACE(c.what);
        // Reading stays outside the EXPECT_THROW: even a start that will be refused must get
        // through read_event, and the exception has to come from outlook_record.
        const dalvo::cloud::outlook_event event = dalvo::cloud::graph::read_event(graph_resource(c), "cal-1", c.local_zone);
        if (!c.expected) {
            EXPECT_THROW(dalvo::outlook_record(event, calendar), std::invalid_argument);
            continue;
        }
        EXPECT_EQ(start_of(dalvo::outlook_record(event, calendar)), *c.expected);
    }
}
