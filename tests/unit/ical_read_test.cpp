// Reading calendars as common calendar programs write them, and refusing what is no calendar.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "dalvo/ical_read.hpp"
#include "platform/paths.hpp"
#include "platform/timezones.hpp"
#include "platform/windows_zones.hpp"

namespace {

using dalvo::ical::read_error;
using dalvo::ical::read_event;
using dalvo::ical::read_events;

// read_events takes the text of a calendar and not a path, so the file is read here.
std::string fixture(const std::string& name) {
    return platform::paths::read_file(std::filesystem::path(MERIVANE_TEST_DATA) / "ical" / name);
}

// Builds the expected list with the third member of each entry unset. Vectors compare element by
// element, so the order must be that of the ATTENDEE lines.
std::vector<persk::attendee_entry> attendees(std::initializer_list<std::pair<const char*, const char*>> list) {
    std::vector<persk::attendee_entry> out;
    for (auto [email, answer] : list) out.push_back({email, answer, std::nullopt});
    return out;
}

// Numbers are not padded: five past nine reads "9:5" and midnight "0:0", and the expected strings
// are written the same way.
std::string start_of(const read_event& e) {
    return std::to_string(e.year) + "-" + std::to_string(e.month) + "-" + std::to_string(e.day) + " " +
           std::to_string(e.hour) + ":" + std::to_string(e.minute);
}

// A calendar around the given lines of one event.
std::string calendar_with(const std::string& event_lines) {
    // Each line passed in must end with its own line break, since END:VEVENT is joined straight
    // on. No DTSTART is supplied here, so a caller that leaves it out gets an event that is
    // refused.
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//EN\r\nBEGIN:VEVENT\r\nUID:x@test\r\n"
           "DTSTAMP:20261201T000000Z\r\n" +
           event_lines + "END:VEVENT\r\nEND:VCALENDAR\r\n";
}

TEST(ical_read, google_export_zoned_utc_and_all_day_starts_on_the_local_clock) {
    // London is still on UTC on 17 and 18 March 2027, as its summer time begins on 28 March; a UTC
    // start therefore shows the hour it was written with.
    const auto events = read_events(fixture("google.ics"), "Europe/London");
    ASSERT_EQ(events.size(), 3u);
    // TZID and UTC read on a London clock, where they fall at the times written; a date as it is.
    EXPECT_EQ(start_of(events[0]), "2027-3-17 9:5");
    EXPECT_EQ(start_of(events[1]), "2027-3-18 14:0");
    EXPECT_EQ(start_of(events[2]), "2027-12-1 0:0");

    EXPECT_EQ(events[0].summary, "Budget review");
    // Folded and escaped lines come back whole and unescaped.
    EXPECT_EQ(events[0].description,
              "Quarterly figures, first draft; bring the laptop.\nRoom 4 on the second floor.");
    EXPECT_EQ(events[0].location, "Room 4, Main Street");
    // The answers arrive already translated into the program's own words; anything but a clear
    // reply becomes "unconfirmed".
    EXPECT_EQ(events[0].attendees, attendees({{"ann@example.com", "attending"},
                                              {"bob@example.com", "unconfirmed"},
                                              {"cleo@example.com", "declined"}}));

    // Google writes an empty DESCRIPTION on every event: it counts as none.
    EXPECT_EQ(events[1].description, std::nullopt);
    EXPECT_EQ(events[1].summary, "Call with Zürich");
    EXPECT_TRUE(events[1].attendees.empty());
    // nullopt is not the same as an empty string: the optional must hold nothing at all, which
    // lets a caller fall back on the summary.
    EXPECT_EQ(events[2].description, std::nullopt);
    EXPECT_EQ(events[2].summary, "Company holiday");
}

TEST(ical_read, outlook_save_rsvp_is_no_answer_and_non_ascii_text_stays) {
    const auto events = read_events(fixture("outlook.ics"), "Europe/London");
    ASSERT_EQ(events.size(), 1u);  // the VALARM inside the event is no event of its own
    const read_event& e = events[0];
    // 10:30 in Berlin's summer time is 09:30 in London's.
    EXPECT_EQ(start_of(e), "2027-4-2 9:30");
    EXPECT_EQ(e.summary, "Übergabe an das Team");
    // Escaped line breaks become real ones, and the blank line and the one at the very end are
    // kept rather than trimmed.
    EXPECT_EQ(e.description, "Bitte pünktlich sein. Ärger vermeiden!\n\nTagesordnung folgt.\n");
    EXPECT_EQ(e.location, "Besprechungsraum Süd");
    // Asked to reply (RSVP=TRUE) is not an answer; neither is RSVP=FALSE nor nothing.
    EXPECT_EQ(e.attendees, attendees({{"bob@example.org", "unconfirmed"},
                                      {"dora@example.org", "unconfirmed"},
                                      {"eve@example.org", "unconfirmed"}}));
}

TEST(ical_read, thunderbird_file_with_bare_line_feeds_and_floating_time) {
    // No local zone is passed, and none is needed: a floating time is taken as written whatever
    // the local zone is.
    const auto events = read_events(fixture("thunderbird.ics"));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(start_of(events[0]), "2027-5-20 8:30");
    EXPECT_EQ(events[0].summary, "Dentist");
    EXPECT_EQ(events[0].description, std::nullopt);
    // An upper-case MAILTO: is taken off as well; the organiser is no attendee.
    EXPECT_EQ(events[0].attendees, attendees({{"kim@example.net", "tentative"}, {"lee@example.net", "unconfirmed"}}));
}

TEST(ical_read, answers_come_from_partstat_alone) {
    // Letter case does not matter. Only three values have an answer of their own; every other one,
    // the empty text included, falls back to "unconfirmed".
    const struct {
        const char* partstat;
        const char* answer;
    } cases[] = {
        {"ACCEPTED", "attending"},    {"accepted", "attending"},     {"TENTATIVE", "tentative"},
        {"DECLINED", "declined"},     {"NEEDS-ACTION", "unconfirmed"}, {"DELEGATED", "unconfirmed"},
        {"X-SOMETHING", "unconfirmed"}, {"", "unconfirmed"},
    };
    for (const auto& c : cases) EXPECT_EQ(dalvo::ical::answer_of(c.partstat), c.answer) << c.partstat;

    // The parameters come in both orders, and RSVP stands beside an acceptance, a refusal and no
    // answer, so it cannot be what decides. The last address has no mailto: and is taken as it
    // stands.
    const auto events = read_events(calendar_with(
        "DTSTART:20270101T100000\r\nSUMMARY:x\r\n"
        "ATTENDEE;RSVP=TRUE;PARTSTAT=ACCEPTED:mailto:a@x\r\n"
        "ATTENDEE;RSVP=TRUE:mailto:b@x\r\n"
        "ATTENDEE;PARTSTAT=DECLINED;RSVP=FALSE:mailto:c@x\r\n"
        "ATTENDEE:d@x\r\n"));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].attendees,
              attendees({{"a@x", "attending"}, {"b@x", "unconfirmed"}, {"c@x", "declined"}, {"d@x", "unconfirmed"}}));
}

TEST(ical_read, empty_calendar_and_several_calendars_in_one_text) {
    // A calendar without events is valid and gives an empty list, whereas a text without any
    // calendar throws, as the test of refused texts checks.
    EXPECT_TRUE(read_events(fixture("empty.ics")).empty());
    const auto both = read_events(fixture("three.ics") + fixture("thunderbird.ics"));
    // Three events from the first calendar and one from the second, in the order of the text, so
    // index 3 is the second calendar's event.
    ASSERT_EQ(both.size(), 4u);
    // Summary and description are kept apart at this level. The import is what picks one: for this
    // same event it takes the description, "Room 4", as the record's text.
    EXPECT_EQ(both[0].summary, "Meeting");
    EXPECT_EQ(both[3].summary, "Dentist");
    EXPECT_EQ(start_of(both[3]), "2027-5-20 8:30");
}

TEST(ical_read, byte_order_mark_is_skipped_and_bytes_that_are_not_utf8_are_replaced) {
    // The mark is three bytes before BEGIN:VCALENDAR. Taken as text it would stand before the
    // calendar, which is otherwise a reason to refuse.
    const auto marked = read_events("\xEF\xBB\xBF" + fixture("three.ics"));
    EXPECT_EQ(marked.size(), 3u);

    // A Latin-1 "é" in the title: kept as the replacement character, not as a broken byte.
    const auto events = read_events(calendar_with("DTSTART:20270101T100000\r\nSUMMARY:Caf\xE9 au lait\r\n"));
    ASSERT_EQ(events.size(), 1u);
    // The single byte E9 becomes the three bytes of U+FFFD. The event is still read: bad bytes in
    // a text do not refuse the file.
    EXPECT_EQ(events[0].summary, "Caf\xEF\xBF\xBD au lait");
}

TEST(ical_read, what_is_no_whole_calendar_is_refused) {
    std::string deep = "BEGIN:VCALENDAR\r\n";
    // Each BEGIN gets its END, so the depth of 100,000 is the only thing wrong with this text. A
    // reader that called itself once per level could run out of stack here.
    for (int i = 0; i < 100000; ++i) deep += "BEGIN:X-NEST\r\n";
    for (int i = 0; i < 100000; ++i) deep += "END:X-NEST\r\n";
    deep += "END:VCALENDAR\r\n";
    // The binary case passes its length because its first byte is zero, where a plain C string
    // would end at once: four bytes, a space and the 15 letters of BEGIN:VCALENDAR make 20. The
    // February case has well-formed digits, so the date itself must be checked and not just its
    // shape.
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"a CSV file", fixture("not_ical.csv")},
        {"a calendar cut short", fixture("truncated.ics")},
        {"an event whose start is no date", fixture("bad_start.ics")},
        {"the empty text", ""},
        {"blank lines", "\r\n\r\n  \r\n"},
        {"an event outside a calendar", "BEGIN:VEVENT\r\nDTSTART:20270101T100000\r\nEND:VEVENT\r\n"},
        {"text before the calendar", "hello\r\n" + fixture("three.ics")},
        {"an end without a beginning", "BEGIN:VCALENDAR\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n"},
        {"an event without a start", calendar_with("SUMMARY:no start\r\n")},
        {"a start with letters", calendar_with("DTSTART:tomorrow\r\nSUMMARY:x\r\n")},
        {"the 30th of February", calendar_with("DTSTART:20270230T100000\r\nSUMMARY:x\r\n")},
        {"binary bytes", std::string("\x00\x01\xFF\xFE BEGIN:VCALENDAR", 20)},
        {"components nested without end", deep},
    };
    // Each case must raise read_error itself and not just some exception; the label tells which
    // text was let through.
    for (const auto& c : cases) EXPECT_THROW(read_events(c.text), read_error) << c.what;
}

// RFC 5545 folds lines by octets, so a fold may fall inside a character: unfolded first, the
// character comes back whole.
TEST(ical_read, a_fold_inside_a_character_joins_it_again) {
    // fold_at counts bytes, not characters: "Gr" is two bytes and the first byte of "ü" the third,
    // so 3 cuts that letter in half. The "e" is a literal of its own because it would otherwise be
    // read as one more hexadecimal digit of \x9F.
    const struct {
        const char* what;
        std::string title;
        std::size_t fold_at;  // bytes of the title before the fold
    } cases[] = {
        {"2 bytes", "Gr\xC3\xBC\xC3\x9F" "e", 3},              // "Grüße", between the bytes of "ü"
        {"3 bytes, after the first", "Preis 5 \xE2\x82\xAC", 9},  // "€"
        {"3 bytes, after the second", "Preis 5 \xE2\x82\xAC", 10},
        {"4 bytes, after the first", "Party \xF0\x9F\x8E\x89!", 7},  // "🎉"
        {"4 bytes, after the second", "Party \xF0\x9F\x8E\x89!", 8},
        {"4 bytes, after the third", "Party \xF0\x9F\x8E\x89!", 9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fold is a line break and one blank, which may be a space or a tab, and the break may
        // be a bare line feed.
        for (const char* fold : {"\r\n ", "\r\n\t", "\n "}) {
            // Unfolding has to take out exactly what is put in here. Were the bytes checked as
            // UTF-8 before that, each half of the character would count as broken and be replaced.
            const std::string folded = c.title.substr(0, c.fold_at) + fold + c.title.substr(c.fold_at);
            const auto events = read_events(calendar_with("DTSTART:20270101T100000\r\nSUMMARY:" + folded + "\r\n"));
            ASSERT_EQ(events.size(), 1u);
            EXPECT_EQ(events[0].summary, c.title);
        }
    }
}

// Google writes an empty DESCRIPTION on every event; a description of blanks says nothing either.
TEST(ical_read, an_empty_or_blank_description_counts_as_none) {
    // Escaped line breaks count as blanks too, so "\\n\\n " is none. The last row adds no
    // DESCRIPTION line at all and must give the same result as an empty one.
    const struct {
        const char* line;
        std::optional<std::string> description;
    } cases[] = {
        {"DESCRIPTION:\r\n", std::nullopt},
        {"DESCRIPTION:   \r\n", std::nullopt},
        {"DESCRIPTION:\\n\\n \r\n", std::nullopt},
        {"DESCRIPTION;LANGUAGE=en:\t\r\n", std::nullopt},
        {"DESCRIPTION:Room 4\r\n", "Room 4"},
        {"DESCRIPTION: Room 4 \r\n", " Room 4 "},  // kept as written, outer blanks too
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const auto events = read_events(calendar_with("DTSTART:20270101T100000\r\nSUMMARY:Meeting\r\n" +
                                                      std::string(c.line)));
        ASSERT_EQ(events.size(), 1u);
        // Two optionals are compared, so an empty string in place of nullopt would fail.
        EXPECT_EQ(events[0].description, c.description);
        EXPECT_EQ(events[0].summary, "Meeting");
    }
}

// A start with a zone is read on the local clock; a floating one and a date as written.
TEST(ical_read, zoned_starts_are_converted_to_the_local_zone) {
    // This zone is in every case's text but used by one. Its offset is +0300 all year, so 15:00
    // there is 12:00 in London in January.
    const std::string office_zone =
        "BEGIN:VTIMEZONE\r\nTZID:My Office\r\nBEGIN:STANDARD\r\nDTSTART:19700101T000000\r\n"
        "TZOFFSETFROM:+0300\r\nTZOFFSETTO:+0300\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n";
    // Traced: 23:30 UTC on 31 December plus nine hours is 8:30 in Tokyo on 1 January 2028. 8:00 in
    // New York is 13:00 UTC in winter; in summer it is 12:00 UTC, which London's clock shows as
    // 13:00. A zone that is known nowhere does not refuse the file: the time stays as written. A
    // date is never shifted, even with a TZID.
    const struct {
        const char* what;
        std::string start;
        const char* local_zone;
        const char* expected;
    } cases[] = {
        {"UTC", "DTSTART:20270115T130000Z", "Europe/London", "2027-1-15 13:0"},
        {"UTC in summer", "DTSTART:20270701T120000Z", "Europe/London", "2027-7-1 13:0"},
        {"UTC past midnight", "DTSTART:20271231T233000Z", "Asia/Tokyo", "2028-1-1 8:30"},
        {"a TZID in winter", "DTSTART;TZID=America/New_York:20270115T080000", "Europe/London", "2027-1-15 13:0"},
        {"a TZID in summer", "DTSTART;TZID=America/New_York:20270701T080000", "Europe/London", "2027-7-1 13:0"},
        {"a quoted TZID", "DTSTART;TZID=\"Europe/Berlin\":20270402T103000", "Europe/London", "2027-4-2 9:30"},
        {"a Windows zone name", "DTSTART;TZID=\"W. Europe Standard Time\":20270402T103000", "Europe/London",
         "2027-4-2 9:30"},
        {"another Windows zone name", "DTSTART;TZID=Eastern Standard Time:20270115T080000", "Europe/London",
         "2027-1-15 13:0"},
        {"the file's own zone", "DTSTART;TZID=My Office:20270115T150000", "Europe/London", "2027-1-15 12:0"},
        {"a zone known nowhere", "DTSTART;TZID=Atlantis:20270115T080000", "Europe/London", "2027-1-15 8:0"},
        {"floating", "DTSTART:20270115T080000", "Asia/Tokyo", "2027-1-15 8:0"},
        {"all day", "DTSTART;VALUE=DATE:20270115", "Asia/Tokyo", "2027-1-15 0:0"},
        {"all day with a zone", "DTSTART;VALUE=DATE;TZID=America/New_York:20270115", "Asia/Tokyo", "2027-1-15 0:0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//EN\r\n" + office_zone +
                                 "BEGIN:VEVENT\r\n" + c.start + "\r\nSUMMARY:x\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
        const auto events = read_events(text, c.local_zone);
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(start_of(events[0]), c.expected);
    }
}

TEST(ical_read, every_windows_zone_name_names_a_zone_of_the_database) {
    // Without a lower bound an empty table would pass, since the loop would then check nothing.
    ASSERT_GT(platform::tz::windows_zone_names().size(), 130u);
    for (const auto& [name, zone] : platform::tz::windows_zone_names()) {
        EXPECT_TRUE(platform::tz::is_zone(zone)) << name << " " << zone;
        // Looking up each name must lead back to its own row, so a name listed twice with
        // different zones would fail here.
        EXPECT_EQ(platform::tz::zone_of_windows_name(name), zone);
    }
    EXPECT_EQ(platform::tz::zone_of_windows_name("GMT Standard Time"), "Europe/London");
    // The lookup ignores letter case.
    EXPECT_EQ(platform::tz::zone_of_windows_name("w. europe standard time"), "Europe/Berlin");
    // A name that is already a database zone is not a Windows name, and the answer is empty rather
    // than the name itself.
    EXPECT_EQ(platform::tz::zone_of_windows_name("Europe/Berlin"), std::nullopt);
}

// What the import never reads never reaches the parser: an attachment on one long unfolded line,
// an alarm with its payload, X- properties and components, and other kinds of components.
TEST(ical_read, properties_the_import_never_reads_are_passed_over) {
    // 4 << 20 is 4,194,304 letters on one line, with no fold to break it up.
    const std::string attachment(4 << 20, 'Q');
    // The alarm and X-THING carry a SUMMARY of their own, and the alarm also a DESCRIPTION and an
    // ATTENDEE; none may leak into the event around them. Ann's line comes after the alarm's end,
    // so reading has to go on in the event once the nested component closes.
    const std::string text = calendar_with(
        "DTSTART:20270101T100000\r\nSUMMARY:Plans\r\nATTACH;ENCODING=BASE64;VALUE=BINARY:" + attachment +
        "\r\nX-ALT-DESC;FMTTYPE=text/html:<b>" + attachment.substr(0, 1000) +
        "</b>\r\nBEGIN:VALARM\r\nACTION:EMAIL\r\nDESCRIPTION:alarm text\r\nSUMMARY:alarm\r\n"
        "ATTENDEE:mailto:alarm@example.com\r\nATTACH:" + attachment.substr(0, 5000) + "\r\nEND:VALARM\r\n"
        "ATTENDEE;PARTSTAT=ACCEPTED:mailto:ann@example.com\r\nBEGIN:X-THING\r\nSUMMARY:not an event\r\n"
        "END:X-THING\r\n");
    // The task has a start and a summary just as an event has; only the kind of its component
    // keeps it out of the result.
    const auto events = read_events(text + "BEGIN:VCALENDAR\r\nBEGIN:VTODO\r\nDTSTART:20270101T100000\r\n"
                                           "SUMMARY:a task\r\nEND:VTODO\r\nEND:VCALENDAR\r\n");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].summary, "Plans");
    // The only DESCRIPTION line belongs to the alarm, and X-ALT-DESC does not stand in for one.
    EXPECT_EQ(events[0].description, std::nullopt);
    EXPECT_EQ(events[0].attendees, attendees({{"ann@example.com", "attending"}}));
}

TEST(ical_read, components_that_end_inside_another_are_refused) {
    // Each BEGIN has its END here, so counting them would find nothing wrong. It is the order that
    // fails: the calendar ends while the event is still open.
    EXPECT_THROW(read_events("BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nDTSTART:20270101T100000\r\nEND:VCALENDAR\r\n"
                             "END:VEVENT\r\n"),
                 read_error);
    // Letter case and trailing blanks in BEGIN and END lines are no mismatch.
    EXPECT_EQ(read_events("begin:vcalendar\r\nBEGIN:VEVENT \r\nDTSTART:20270101T100000\r\nend:vevent\r\n"
                          "END:VCALENDAR\r\n")
                  .size(),
              1u);
}

// A check on the raw lines would see no beginning for the event and refuse its END:VEVENT as an
// end without one.
TEST(ical_read, a_folded_begin_line_counts_as_the_begin_it_is) {
    // "BEGIN:VEVENT" folded after "BEG": libical unfolds it, and so does the outline check.
    const std::string text =
        "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEG\r\n IN:VEVENT\r\nDTSTART:20270101T100000\r\nSUMMARY:x\r\n"
        "END:VEVENT\r\nEND:VCALENDAR\r\n";
    // The fold's line break and its one space are removed, which joins "BEG" and "IN:VEVENT"
    // without a gap.
    const auto events = read_events(text);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].summary, "x");
}

}  // namespace
