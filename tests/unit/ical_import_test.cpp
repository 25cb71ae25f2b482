// The import's records and the export's file, without the window.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>

#include "dalvo/ical_export.hpp"
#include "dalvo/ical_import.hpp"
#include "persk/persk.hpp"
#include "platform/paths.hpp"
#include "unit/support/temp_folder.hpp"

namespace {

namespace fs = std::filesystem;
using dalvo::ical::import_records;

// Builds only the path and opens nothing, so a name that does not exist, as in the test of failing
// files, reaches import_records itself.
fs::path fixture(const std::string& name) {
    return fs::path(MERIVANE_TEST_DATA) / "ical" / name;
}

// persk::events is shared by the whole test program, so each test starts from an empty store; the
// counts and indexes checked after append_to_store rest on that. The temporary folder takes the
// files a test writes.
struct ical_import : ::testing::Test {
    test_support::temp_folder folder;
    void SetUp() override {
        // The lock lasts only until SetUp returns, so a test body starts without it and takes the
        // mutex itself where it touches the store.
        std::lock_guard lock(persk::events_mutex);
        persk::events.clear();
    }
    // Clearing again afterwards keeps records appended here from reaching later tests that use the
    // same store.
    void TearDown() override { SetUp(); }
};

TEST_F(ical_import, three_events_become_local_uncategorised_records) {
    const auto records = import_records(fixture("three.ics"));
    ASSERT_EQ(records.size(), 3u);
    // The weekday and the ordinal ending in datestr follow from the date: 17 March 2027 is a
    // Wednesday and takes "th", 1 December takes "st".
    const struct {
        int year, month, day, hour, minute;
        const char* text;
        const char* datestr;
    } expected[] = {
        {2027, 3, 17, 9, 5, "Room 4", "Wednesday, March 17th, 2027"},  // the description before the name
        {2027, 3, 18, 14, 0, "Dentist", "Thursday, March 18th, 2027"},  // no description: the name
        {2027, 12, 1, 0, 0, "Lunch", "Wednesday, December 1st, 2027"},   // an empty description: the name
    };
    // The size assertion above ends the test on any count but three, so expected[i] stays within
    // its table.
    for (std::size_t i = 0; i < records.size(); ++i) {
        const persk::event_record& r = records[i];
        const auto& e = expected[i];
        EXPECT_EQ(std::vector<int>({r.year, r.month, r.day, r.hour, r.minute}),
                  std::vector<int>({e.year, e.month, e.day, e.hour, e.minute}));
        EXPECT_EQ(r.text, e.text);
        EXPECT_EQ(r.datestr, e.datestr);
        EXPECT_EQ(r.category, "imported calendar");
        EXPECT_EQ(r.alarmtype, "None.");
        EXPECT_EQ(r.reminders, std::vector<bool>(4, false));
        // The outer parentheses are needed: without them the macro would split its arguments at
        // the commas inside the braces.
        EXPECT_EQ(r.repeat, (persk::repeat_steps{0, 0, 0, 0, 0}));
        EXPECT_EQ(r.confirmed, "attending");
        EXPECT_EQ(r.org, "You.");
        EXPECT_EQ(r.location, "");
        EXPECT_TRUE(r.gc.empty() && r.mc.empty() && r.microsoft_id.empty() && r.google_id.empty());
    }
}

TEST_F(ical_import, attendees_keep_their_answers_and_none_is_the_user) {
    const auto records = import_records(fixture("google.ics"));
    ASSERT_EQ(records.size(), 3u);
    ASSERT_EQ(records[0].attenders.size(), 3u);
    // The whole entry is compared, so the third member must be unset too. The two below it check
    // only the answer.
    EXPECT_EQ(records[0].attenders[0], (persk::attendee_entry{"ann@example.com", "attending", std::nullopt}));
    EXPECT_EQ(records[0].attenders[1].responseStatus, "unconfirmed");
    EXPECT_EQ(records[0].attenders[2].responseStatus, "declined");
    EXPECT_EQ(records[0].confirmed, "attending");  // no attendee is marked as the user
}

TEST_F(ical_import, nothing_is_built_from_a_file_that_fails_anywhere) {
    // The first three files exist but cannot be read as a whole calendar, the last cannot be
    // opened. Only std::exception is asked for, so the type thrown may differ between them.
    for (const char* name : {"not_ical.csv", "truncated.ics", "bad_start.ics", "no such file.ics"})
        EXPECT_THROW(import_records(fixture(name)), std::exception) << name;
}

TEST_F(ical_import, long_lines_it_does_not_read_are_passed_over_and_a_text_that_begins_no_calendar_is_refused_at_once) {
    // An event with an attachment of 8 MiB on one line, among the three.
    std::string three = platform::paths::read_file(fixture("three.ics"));
    // find stops at the first match, so the attachment lands at the end of the first event, the
    // one whose text is checked below.
    const std::size_t event_end = three.find("END:VEVENT");
    ASSERT_NE(event_end, std::string::npos);
    // 8u << 20 is 8,388,608 letters without a fold. The closing line break keeps END:VEVENT at the
    // start of its own line; without it the event would have no end.
    three.insert(event_end, "ATTACH;ENCODING=BASE64;VALUE=BINARY:" + std::string(8u << 20, 'A') + "\r\n");
    const std::string attached = folder.path("attached.ics");
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before import_records opens it.
    std::ofstream(attached, std::ios::binary) << three;
    const auto records = import_records(attached);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].text, "Room 4");

    // A device that never ends is refused at its first bytes.
    EXPECT_THROW(import_records("/dev/zero"), dalvo::ical::read_error);
}

TEST_F(ical_import, appending_adds_every_record_after_the_stored_ones) {
    auto first = import_records(fixture("three.ics"));
    {
        // The block gives the mutex back before append_to_store is called; no lock is held across
        // those calls.
        std::lock_guard lock(persk::events_mutex);
        persk::events.push_back(first[1]);
    }
    dalvo::ical::append_to_store(first);
    dalvo::ical::append_to_store(first);  // the same file twice: every event twice
    std::lock_guard lock(persk::events_mutex);
    // One record stored beforehand and two appends of three make 1 + 3 + 3 = 7.
    ASSERT_EQ(persk::events.size(), 7u);
    EXPECT_EQ(persk::events[0], first[1]);
    EXPECT_EQ(persk::events[1], first[0]);
    // Index 0 is the earlier record, 1 to 3 the first append and 4 to 6 the second, so the second
    // round begins again with first[0].
    EXPECT_EQ(persk::events[4], first[0]);
}

TEST_F(ical_import, exported_store_imports_back_with_text_date_and_attendees) {
    auto records = import_records(fixture("google.ics"));
    auto more = import_records(fixture("outlook.ics"));
    // Both imports go into one export, and the loop below pairs records by index, so the file has
    // to keep the order of this vector.
    records.insert(records.end(), more.begin(), more.end());
    // The caller names only the folder; export_events chooses the file's name and returns the full
    // path.
    const fs::path file = dalvo::ical::export_events(folder.path("out"), records);
    EXPECT_EQ(file, fs::path(folder.path("out")) / "Exported from Merivane.ics");
    ASSERT_TRUE(fs::exists(file));

    const auto back = import_records(file);
    ASSERT_EQ(back.size(), records.size());
    for (std::size_t i = 0; i < back.size(); ++i) {
        EXPECT_EQ(back[i].text, records[i].text);
        EXPECT_EQ(std::vector<int>({back[i].year, back[i].month, back[i].day, back[i].hour, back[i].minute}),
                  std::vector<int>({records[i].year, records[i].month, records[i].day, records[i].hour,
                                    records[i].minute}));
        ASSERT_EQ(back[i].attenders.size(), records[i].attenders.size());
        for (std::size_t k = 0; k < back[i].attenders.size(); ++k)
            EXPECT_EQ(back[i].attenders[k].email, records[i].attenders[k].email);
        EXPECT_EQ(back[i].category, "imported calendar");
    }
}

TEST_F(ical_import, a_zone_the_file_defines_after_its_events_still_places_them) {
    // The name Office means something only through this definition: a fixed three hours ahead of
    // UTC, with no summer time.
    const std::string zone =
        "BEGIN:VTIMEZONE\r\nTZID:Office\r\nBEGIN:STANDARD\r\nDTSTART:19700101T000000\r\n"
        "TZOFFSETFROM:+0300\r\nTZOFFSETTO:+0300\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n";
    // start is all that follows the word DTSTART, its colon included, so a caller can add a TZID
    // parameter before the value.
    auto event = [](const std::string& start, const std::string& title) {
        return "BEGIN:VEVENT\r\nUID:" + title + "@test\r\nDTSTAMP:20261201T000000Z\r\nDTSTART" + start +
               "\r\nSUMMARY:" + title + "\r\nEND:VEVENT\r\n";
    };
    const std::string events = event(";TZID=Office:20270105T090000", "Office") + event(":20270105T100000", "Floating") +
                               event(";TZID=Europe/Berlin:20270105T090000", "Berlin");
    for (const bool zone_first : {true, false}) {
        SCOPED_TRACE(zone_first ? "the zone first" : "the zone last");
        const std::string file = folder.path(zone_first ? "first.ics" : "last.ics");
        std::ofstream(file, std::ios::binary) << "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n"
                                              << (zone_first ? zone + events : events + zone) << "END:VCALENDAR\r\n";
        // Naming UTC as the local zone keeps the expected hours independent of the machine's own
        // zone.
        const auto records = import_records(file, "UTC");
        ASSERT_EQ(records.size(), 3u);
        EXPECT_EQ(std::vector<std::string>({records[0].text, records[1].text, records[2].text}),
                  std::vector<std::string>({"Office", "Floating", "Berlin"}))
            << "in file order";
        // 09:00 in Office is 06:00 UTC, the floating 10:00 stays, and 09:00 in Berlin in January
        // is 08:00 UTC. The hours 6, 10, 8 also show that records are not sorted by time.
        EXPECT_EQ(std::vector<int>({records[0].hour, records[1].hour, records[2].hour}), std::vector<int>({6, 10, 8}));
    }
}

TEST_F(ical_import, texts_come_back_as_written_with_their_blanks) {
    // Each text holds more than blanks, because a description of blanks alone counts as none when
    // it is read.
    const std::vector<std::string> texts = {"trailing spaces  ", "  leading spaces", "a tab at the end\t",
                                            " \t both \t ", "inner  blanks and, escapes; \\ too",
                                            std::string(200, 'x') + "   "};  // folded, its blanks on the last line
    std::vector<persk::event_record> records;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        // The fixture's first event lends a valid date and the other fields; only the text is
        // replaced.
        persk::event_record r = import_records(fixture("three.ics"))[0];
        r.text = texts[i];
        records.push_back(r);
    }
    const auto back = import_records(dalvo::ical::export_events(folder.path("out"), records));
    ASSERT_EQ(back.size(), texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(back[i].text, texts[i]);
}

TEST_F(ical_import, a_hundred_thousand_events_with_long_descriptions_export_and_import_back) {
    std::vector<persk::event_record> records;
    records.reserve(100000);
    // Read once and copied in the loop, so the fixture is not parsed 100,000 times.
    const persk::event_record model = import_records(fixture("three.ics"))[0];
    for (int i = 0; i < 100000; ++i) {
        persk::event_record r = model;
        r.year = 2027 + i % 50;
        r.month = 1 + i % 12;
        // Days stop at 28, so every month, February included, has the date.
        r.day = 1 + i % 28;
        r.hour = i % 24;
        r.minute = i % 60;
        // Long enough that the file is larger than any limit a whole read would set.
        r.text = "Event " + std::to_string(i) + " " + std::string(380, 'd') + (i % 7 == 0 ? "  " : "");
        records.push_back(std::move(r));
    }
    const fs::path file = dalvo::ical::export_events(folder.path("out"), records);
    // 40 << 20 is 41,943,040 bytes. The texts alone come to a little over 39 million, and the
    // property lines around each event carry the file past the mark.
    EXPECT_GT(fs::file_size(file), std::uintmax_t{40} << 20);

    const auto back = import_records(file);
    ASSERT_EQ(back.size(), records.size());
    for (std::size_t i = 0; i < back.size(); ++i) {
        const persk::event_record& a = back[i];
        const persk::event_record& b = records[i];
        // An assertion rather than an expectation: the test stops at the first difference instead
        // of printing up to 100,000 of them.
        ASSERT_EQ(a.text, b.text) << i;
        ASSERT_EQ(std::vector<int>({a.year, a.month, a.day, a.hour, a.minute}),
                  std::vector<int>({b.year, b.month, b.day, b.hour, b.minute}))
            << i;
    }
}

TEST_F(ical_import, exporting_again_replaces_the_file_and_a_folder_that_cannot_hold_it_throws) {
    const auto records = import_records(fixture("three.ics"));
    const fs::path out = folder.path("out");
    dalvo::ical::export_events(out, records);
    // One record after three: a file that was appended to would import as four events, not one.
    dalvo::ical::export_events(out, {records[0]});
    EXPECT_EQ(import_records(out / "Exported from Merivane.ics").size(), 1u);

    // A "folder" that is a file, and a folder where the file's name is taken by a folder.
    const fs::path plain_file = folder.path("plain");
    std::ofstream(plain_file) << "x";
    EXPECT_THROW(dalvo::ical::export_events(plain_file, records), std::exception);
    const fs::path taken = folder.path("taken");
    // A directory under the export's own file name cannot be opened or replaced as a plain file,
    // so the export has to report it.
    fs::create_directories(taken / "Exported from Merivane.ics");
    EXPECT_THROW(dalvo::ical::export_events(taken, records), std::exception);
}

TEST_F(ical_import, the_snapshot_is_the_store_as_it_stands) {
    const auto records = import_records(fixture("three.ics"));
    dalvo::ical::append_to_store(records);
    // SetUp left the store empty, so the snapshot must equal the appended records exactly, in
    // number and order.
    EXPECT_EQ(dalvo::ical::store_snapshot(), records);
}

}  // namespace
