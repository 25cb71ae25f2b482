// Writing the store as a calendar that other programs import, and reading it back.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "dalvo/ical_export.hpp"
#include "dalvo/ical_read.hpp"
#include "dalvo/ical_write.hpp"

namespace {

// Builds events in memory, writes them as iCalendar text and checks that text in two ways: line by
// line against the exact written form, and by reading it back and comparing fields. The records
// come from one helper, which also sets a category, a repetition and declined answers, so that a
// test can show they stay out of the output. Raw text is cut at CRLF without joining folded lines,
// so prefix searches see the lines as written. The last tests add a checker that throws when text
// and records disagree, and feed it damaged text.
persk::event_record record(int year, int month, int day, int hour, int minute, std::string text,
                           std::vector<std::string> emails = {}) {
    persk::event_record r;
    r.year = year;
    r.month = month;
    r.day = day;
    r.hour = hour;
    r.minute = minute;
    r.text = std::move(text);
    r.category = "Health";
    r.repeat = {0, 0, 1, 0, 0};
    for (auto& email : emails) r.attenders.push_back({email, "declined", true});
    return r;
}

// Cuts at CRLF alone, so a bare LF stays inside its line, where a test can find it. A tail without
// CRLF gets a marker, which makes a comparison with the expected last line fail. Text that ends in
// CRLF adds no empty last line, and empty text gives no lines.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find("\r\n", at);
        if (end == std::string::npos) {
            lines.push_back(text.substr(at) + "<no CRLF>");
            break;
        }
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

// Matches at the start of a line only. A name given without its colon, such as DTSTART, also
// catches a form with parameters, so comparing the whole result rules that form out too. A folded
// property is returned only up to its first fold.
std::vector<std::string> with_prefix(const std::vector<std::string>& lines, const std::string& prefix) {
    std::vector<std::string> found;
    for (const auto& line : lines)
        if (line.rfind(prefix, 0) == 0) found.push_back(line);
    return found;
}

TEST(ical_write, dentist_with_two_attendees_is_one_floating_event) {
    const std::string text =
        dalvo::ical::write_events({record(2027, 3, 5, 9, 7, "Dentist", {"ann@example.com", "bob@example.com"})});
    const auto lines = lines_of(text);
    EXPECT_EQ(with_prefix(lines, "BEGIN:VEVENT").size(), 1u);
    // Neither a Z nor a time zone follows, which makes the time floating: 9:07 stays 9:07 wherever
    // it is imported. Hour 9 and minute 7 are padded to 09 and 07, and the seconds are 00.
    EXPECT_EQ(with_prefix(lines, "DTSTART"), std::vector<std::string>{"DTSTART:20270305T090700"});
    EXPECT_EQ(with_prefix(lines, "SUMMARY"), std::vector<std::string>{"SUMMARY:Dentist"});
    EXPECT_EQ(with_prefix(lines, "DESCRIPTION"), std::vector<std::string>{"DESCRIPTION:Dentist"});
    EXPECT_EQ(with_prefix(lines, "ATTENDEE"),
              (std::vector<std::string>{"ATTENDEE:mailto:ann@example.com", "ATTENDEE:mailto:bob@example.com"}));
    // Nothing else of the record: no category, repetition, alarm or answers.
    EXPECT_TRUE(with_prefix(lines, "CATEGORIES").empty());
    EXPECT_TRUE(with_prefix(lines, "RRULE").empty());
    EXPECT_TRUE(with_prefix(lines, "BEGIN:VALARM").empty());
    // An answer would be a parameter in the middle of an ATTENDEE line, so the whole text is
    // searched rather than the line starts.
    EXPECT_EQ(text.find("PARTSTAT"), std::string::npos);
}

TEST(ical_write, the_file_is_a_valid_rfc5545_calendar) {
    // 200 octets do not fit in two lines of 75, so a title holding this must be folded more than
    // once.
    const std::string long_title(200, 'x');
    const std::string text = dalvo::ical::write_events({
        record(2027, 3, 5, 9, 7, "Dentist"),
        record(2027, 3, 6, 10, 0, "Bring: apples, pears; and a \\ backslash\nsecond line"),
        record(2027, 3, 7, 11, 0, "Café für Zoë — " + long_title + " ñandú 日本語の予定 " + long_title),
    });
    const auto lines = lines_of(text);
    // front() and back() need at least one line, so an empty result stops the test here.
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "BEGIN:VCALENDAR");
    EXPECT_EQ(lines.back(), "END:VCALENDAR");
    EXPECT_EQ(with_prefix(lines, "VERSION:"), std::vector<std::string>{"VERSION:2.0"});
    ASSERT_EQ(with_prefix(lines, "PRODID:").size(), 1u);
    EXPECT_NE(with_prefix(lines, "PRODID:")[0].find("Merivane"), std::string::npos);

    // Every event has its own UID and a DTSTAMP in UTC.
    const auto uids = with_prefix(lines, "UID:");
    EXPECT_EQ(uids.size(), 3u);
    // A set drops duplicates, so three entries left from three lines mean that no UID is shared.
    EXPECT_EQ(std::set<std::string>(uids.begin(), uids.end()).size(), 3u);
    const auto stamps = with_prefix(lines, "DTSTAMP:");
    ASSERT_EQ(stamps.size(), 3u);
    for (const auto& stamp : stamps) EXPECT_EQ(stamp.back(), 'Z') << stamp;

    // Lines end in CRLF, none is longer than 75 octets, and no fold splits a UTF-8 character.
    for (const auto& line : lines) {
        EXPECT_EQ(line.find('\n'), std::string::npos) << line;
        // size() counts bytes rather than characters, and the CRLF is already cut off, just as the
        // 75 octet limit is counted.
        EXPECT_LE(line.size(), 75u) << line;
        // A leading space marks the continuation of a folded line, and the byte after it must
        // begin a character. If é (C3 A9) were split, that byte would be A9, and A9 & C0 is 80; an
        // é kept whole gives C3 & C0 = C0.
        if (!line.empty() && line[0] == ' ') {
            EXPECT_NE(static_cast<unsigned char>(line[1]) & 0xC0, 0x80) << "fold inside a character: " << line;
        }
    }
    // Text is escaped.
    EXPECT_NE(text.find("SUMMARY:Bring: apples\\, pears\\; and a \\\\ backslash\\nsecond line"), std::string::npos);
}

TEST(ical_write, written_events_read_back_unchanged) {
    // Covers a leap day at midnight, the last minute of a year, characters that need escaping, and
    // a title long enough that the reader has to join folded lines.
    const std::vector<persk::event_record> records{
        record(2027, 3, 5, 9, 7, "Dentist", {"ann@example.com", "bob@example.com"}),
        record(2024, 2, 29, 0, 0, "Leap day; commas, \"quotes\" and a\nline feed"),
        record(2027, 12, 31, 23, 59, "Silvester in Zürich — 日本語 " + std::string(150, 'y')),
    };
    const auto events = dalvo::ical::read_events(dalvo::ical::write_events(records));
    ASSERT_EQ(events.size(), records.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        const auto& r = records[i];
        const auto& e = events[i];
        EXPECT_EQ(std::vector<int>({e.year, e.month, e.day, e.hour, e.minute}),
                  std::vector<int>({r.year, r.month, r.day, r.hour, r.minute}));
        EXPECT_EQ(e.summary, r.text);
        EXPECT_EQ(e.description, r.text);
        // The loop below indexes both lists by the same k, so unequal sizes must stop the test
        // first.
        ASSERT_EQ(e.attendees.size(), r.attenders.size());
        for (std::size_t k = 0; k < r.attenders.size(); ++k) EXPECT_EQ(e.attendees[k].email, r.attenders[k].email);
    }
}

TEST(ical_write, an_empty_store_is_a_calendar_without_events) {
    const std::string text = dalvo::ical::write_events({});
    // rfind limited to position 0 tests for a prefix: it gives 0 only if the text starts with this
    // line.
    EXPECT_EQ(text.rfind("BEGIN:VCALENDAR\r\n", 0), 0u);
    EXPECT_EQ(text.find("BEGIN:VEVENT"), std::string::npos);
    EXPECT_TRUE(dalvo::ical::read_events(text).empty());
}

TEST(ical_write, text_that_is_not_utf8_is_written_as_utf8) {
    // E9 is é in Latin-1, but in UTF-8 it opens a three-byte character whose other two bytes are
    // absent here.
    const std::string text = dalvo::ical::write_events({record(2027, 1, 1, 8, 0, "Caf\xE9")});
    const auto events = dalvo::ical::read_events(text);
    ASSERT_EQ(events.size(), 1u);
    // EF BF BD is U+FFFD, the replacement character, standing in for the one bad byte; the letters
    // before it are kept.
    EXPECT_EQ(events[0].summary, "Caf\xEF\xBF\xBD");
}

// Every year the store keeps is written as it is, also past 3000, and reads back unchanged.
TEST(ical_write, starts_of_every_stored_year_are_written_and_read_back) {
    // Years below 1000 must be padded to four digits, so year 1 gives 0001. 1600 and 4000 are
    // divisible by 400 and therefore have a 29 February.
    const struct {
        int year, month, day, hour, minute;
        const char* line;
    } cases[] = {
        {1, 1, 1, 0, 0, "DTSTART:00010101T000000"},
        {999, 12, 31, 23, 59, "DTSTART:09991231T235900"},
        {1600, 2, 29, 12, 30, "DTSTART:16000229T123000"},
        {2300, 7, 4, 9, 5, "DTSTART:23000704T090500"},
        {2500, 1, 31, 18, 0, "DTSTART:25000131T180000"},
        {3000, 12, 31, 23, 59, "DTSTART:30001231T235900"},
        {3001, 1, 1, 0, 0, "DTSTART:30010101T000000"},
        {4000, 2, 29, 6, 7, "DTSTART:40000229T060700"},
        {9999, 12, 31, 23, 59, "DTSTART:99991231T235900"},
    };
    // Both lists are filled in the same order, so the comparison below also checks that events are
    // written in the order of the records.
    std::vector<persk::event_record> records;
    std::vector<std::string> expected;
    for (const auto& c : cases) {
        records.push_back(record(c.year, c.month, c.day, c.hour, c.minute, "Year " + std::to_string(c.year)));
        expected.push_back(c.line);
    }
    const std::string text = dalvo::ical::write_events(records);
    EXPECT_EQ(with_prefix(lines_of(text), "DTSTART"), expected);
    EXPECT_NO_THROW(dalvo::ical::check_written(text, records));
    const auto events = dalvo::ical::read_events(text);
    ASSERT_EQ(events.size(), records.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        const auto& r = records[i];
        const auto& e = events[i];
        EXPECT_EQ(std::vector<int>({e.year, e.month, e.day, e.hour, e.minute}),
                  std::vector<int>({r.year, r.month, r.day, r.hour, r.minute}))
            << expected[i];
        EXPECT_EQ(e.summary, r.text);
    }
}

// A calendar text that does not give back each record's start is never taken as written.
TEST(ical_write, a_text_that_does_not_read_back_is_refused) {
    const std::vector<persk::event_record> records{record(2027, 3, 5, 9, 7, "Dentist"),
                                                   record(3001, 1, 1, 0, 0, "Far")};
    const std::string good = dalvo::ical::write_events(records);
    EXPECT_NO_THROW(dalvo::ical::check_written(good, records));

    std::string zeros = good;
    // The searched text and its replacement are both 23 characters long, so only this start
    // changes and the rest of the calendar stays well formed.
    const std::size_t at = zeros.find("DTSTART:30010101T000000");
    ASSERT_NE(at, std::string::npos);
    zeros.replace(at, 23, "DTSTART:00000000T000000");
    EXPECT_ANY_THROW(dalvo::ical::check_written(zeros, records));

    std::string moved = good;
    // One minute off, 9:08 for 9:07, is still a valid date and time; only comparing it with the
    // record can reveal the change.
    moved.replace(moved.find("DTSTART:20270305T090700"), 23, "DTSTART:20270305T090800");
    EXPECT_ANY_THROW(dalvo::ical::check_written(moved, records));

    // A well-formed calendar with one event for two records: a missing event is refused as well as
    // a wrong one.
    EXPECT_ANY_THROW(dalvo::ical::check_written(dalvo::ical::write_events({records[0]}), records));
    EXPECT_ANY_THROW(dalvo::ical::check_written("not a calendar", records));
}

}  // namespace
