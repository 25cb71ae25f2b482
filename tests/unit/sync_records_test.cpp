// Pulled cloud events as records of the store: Google items and Outlook events field by field.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "dalvo/sync/pulled_records.hpp"
#include "persk/persk.hpp"

using dalvo::wall_start;

namespace {

// One address plays two parts in these tests: it is the id of the Google calendar, and the email
// by which google_record knows the user's own entry among the attendees. An attendee built with it
// is therefore "self" unless the item says otherwise.
const std::string calendar_id = "me@example.com";

// A small item that google_record accepts, from which the tests add, replace or erase single keys.
// The default start carries an offset of two hours, so a record built for "UTC" begins at 08:30,
// not at 10:30.
nlohmann::json item(nlohmann::json start = {{"dateTime", "2031-03-05T10:30:00+02:00"}}) {
    return {{"id", "ev1"},
            {"status", "confirmed"},
            {"summary", "Planning"},
            {"start", std::move(start)},
            {"organizer", {{"email", "boss@example.com"}, {"displayName", "The Boss"}}}};
}

// The last value, Robin's address, is what outlook_record compares with the attendees' addresses
// to find the user's own entry; the calendar name serves as the category when the event has none.
dalvo::cloud::outlook_calendar work_calendar() { return {"cal-1", "Work", "Robin Example", "robin@example.com"}; }

// An event without location, attendees or recurrence, which the tests add as they need them. Its
// date is the last day of April, so raising the day by one is enough to make a date that does not
// exist.
dalvo::cloud::outlook_event outlook(std::vector<std::string> categories = {}) {
    dalvo::cloud::outlook_event event;
    event.calendar_id = "cal-1";
    event.object_id = "AAMk-1";
    event.ical_uid = "uid-1";
    event.subject = "Review";
    event.year = 2031;
    event.month = 4;
    event.day = 30;
    event.hour = 9;
    event.minute = 5;
    event.categories = std::move(categories);
    event.organizer_name = "Sam Example";
    event.organizer_address = "sam@example.com";
    return event;
}

}  // namespace

// The wall time is the digits of the text, with no shift by the offset and with seconds cut off,
// not rounded: 23:59:59.999 stays 23:59. The offset is returned beside it in signed minutes, so
// -0530 gives -(5 * 60 + 30) = -330. A bare date becomes one minute past midnight.
TEST(read_google_time, takes_the_numbers_and_the_offset_as_written) {
    struct row {
        std::string text;
        wall_start expected;
        // Empty when the text has no offset, which differs from 0, the offset of a text ending in
        // Z. Callers need the difference, because a time without an offset may still get its zone
        // from elsewhere.
        std::optional<int> offset;
    };
    const std::vector<row> rows = {
        {"2024-03-05T10:30:00+02:00", {2024, 3, 5, 10, 30}, 120},
        {"2024-03-05T08:30:00Z", {2024, 3, 5, 8, 30}, 0},
        {"2024-03-05T23:59:59.999-11:00", {2024, 3, 5, 23, 59}, -660},
        {"2024-03-05T07:15:00-0530", {2024, 3, 5, 7, 15}, -330},
        {"2024-03-05T07:15:00", {2024, 3, 5, 7, 15}, std::nullopt},
        {"2024-03-05", {2024, 3, 5, 0, 1}, std::nullopt},
        {"2024-02-29", {2024, 2, 29, 0, 1}, std::nullopt},
    };
    for (const row& r : rows) {
        const dalvo::google_time at = dalvo::read_google_time(r.text);
        EXPECT_EQ(at.wall, r.expected) << r.text;
        EXPECT_EQ(at.offset_minutes, r.offset) << r.text;
        // A text of ten characters is exactly a date in the form YYYY-MM-DD, so the length tells
        // which rows must be all day. A new row needs no column for it as long as its date keeps
        // that form.
        EXPECT_EQ(at.all_day, r.text.size() == 10) << r.text;
    }
}

TEST(read_google_time, refuses_texts_that_give_no_date_and_time) {
    // Each text breaks one thing: a leap day in a common year, month 13, hour 25, a blank before
    // the T, no day, an hour without minutes, an offset of one digit, something after the date
    // that is no time, and texts that are no date at all. The kind of exception is left open.
    for (const std::string text : {"2023-02-29", "2024-13-01T10:00:00", "2024-03-05T25:00:00", "2024-03-05 T10:00",
                                   "2024-03", "2024-03-05T10", "2024-03-05T10:00:00+2", "2024-03-05-01", "soon", ""})
        EXPECT_ANY_THROW(dalvo::read_google_time(text)) << text;
}

TEST(google_start, moves_a_time_with_an_offset_or_a_zone_to_the_local_wall_clock) {
    struct row {
        nlohmann::json start;
        std::string local_zone;
        wall_start expected;
    };
    // An offset in the text is enough by itself, and the timeZone field settles a time without
    // one. In July 09:00-04:00 is 13:00 UTC, which is 14:00 on London's summer clock, and 09:00
    // with only New York's zone gives the same. The Berlin row crosses a year: 23:30 UTC on 31
    // December is 00:30 on 1 January. The Tokyo row shows that a date is not moved even when a
    // zone stands beside it.
    const std::vector<row> rows = {
        // New York is five hours behind London in winter, four in summer.
        {{{"dateTime", "2031-01-10T09:00:00-05:00"}, {"timeZone", "America/New_York"}}, "Europe/London",
         {2031, 1, 10, 14, 0}},
        {{{"dateTime", "2031-07-10T09:00:00-04:00"}}, "Europe/London", {2031, 7, 10, 14, 0}},
        {{{"dateTime", "2031-07-10T09:00:00"}, {"timeZone", "America/New_York"}}, "Europe/London",
         {2031, 7, 10, 14, 0}},
        {{{"dateTime", "2031-12-31T23:30:00Z"}}, "Europe/Berlin", {2032, 1, 1, 0, 30}},
        // Neither offset nor a zone that exists: as written.
        {{{"dateTime", "2031-07-10T09:00:00"}}, "Europe/London", {2031, 7, 10, 9, 0}},
        {{{"dateTime", "2031-07-10T09:00:00"}, {"timeZone", "Nowhere/Else"}}, "Europe/London", {2031, 7, 10, 9, 0}},
        // A date is the same day everywhere.
        {{{"date", "2031-07-10"}, {"timeZone", "America/New_York"}}, "Asia/Tokyo", {2031, 7, 10, 0, 1}},
    };
    for (const row& r : rows) EXPECT_EQ(dalvo::google_start(r.start, r.local_zone), r.expected) << r.start.dump();
}

// The expected values show what google_record derives as well as what it copies: the local time,
// the organiser's text, the repeat step, the written date and the user's own answer.
TEST(google_record, builds_every_field_of_a_timed_item) {
    nlohmann::json source = item();
    source["location"] = "Room 4";
    source["recurrence"] = {"RRULE:FREQ=WEEKLY;BYDAY=MO"};
    source["attendees"] = {{{"email", "kim@example.com"}, {"responseStatus", "needsAction"}, {"displayName", "Kim"}},
                           {{"email", calendar_id}, {"responseStatus", "tentative"}}};

    const persk::event_record r = dalvo::google_record(source, calendar_id, "UTC");

    EXPECT_EQ((std::vector<int>{r.year, r.month, r.day, r.hour, r.minute}), (std::vector<int>{2031, 3, 5, 8, 30}));
    EXPECT_EQ(r.category, calendar_id);
    EXPECT_EQ(r.location, "Room 4");
    EXPECT_EQ(r.alarmtype, "None.");
    EXPECT_EQ(r.reminders, (std::vector<bool>{false, false, false, false}));
    EXPECT_EQ(r.text, "Planning");
    EXPECT_EQ(r.org, "The Boss (boss@example.com)");
    // The first three steps are years, months and days, so a weekly rule is seven days. BYDAY=MO
    // changes neither the step nor the start: the record stays on Wednesday, where the item put
    // it.
    EXPECT_EQ(r.repeat, (persk::repeat_steps{0, 0, 7, 0, 0}));
    EXPECT_EQ(r.datestr, "Wednesday, March 5th, 2031");
    ASSERT_EQ(r.attenders.size(), 2u);
    EXPECT_EQ(r.attenders[0], (persk::attendee_entry{"kim@example.com", "needsAction", false}));
    // The source has no "self" key here; it is set because the entry's email equals calendar_id.
    EXPECT_EQ(r.attenders[1], (persk::attendee_entry{calendar_id, "tentative", true}));
    // The user's own answer is lifted out of the attendee marked as self and keeps Google's
    // spelling.
    EXPECT_EQ(r.confirmed, "tentative");
    // The link back to Google is kept in gc, as calendar and item id, while google_id and the
    // Microsoft fields stay empty.
    EXPECT_TRUE(r.google_id.empty());
    EXPECT_TRUE(r.microsoft_id.empty());
    EXPECT_TRUE(r.mc.empty());
    EXPECT_EQ(r.gc, (std::vector<persk::cloud_link>{{calendar_id, "ev1"}}));
}

// A "self" in the item beats the comparison of addresses. The first entry is self although its
// email is not calendar_id, and the second is not although it is, so confirmed comes from the
// first: "accepted", not "declined". Only the third entry, which has no such key, is decided by
// its email.
TEST(google_record, keeps_a_self_that_google_sent_and_sets_it_only_where_missing) {
    nlohmann::json source = item();
    source["attendees"] = {{{"email", "other@example.com"}, {"responseStatus", "accepted"}, {"self", true}},
                           {{"email", calendar_id}, {"responseStatus", "declined"}, {"self", false}},
                           {{"email", "kim@example.com"}, {"responseStatus", "accepted"}}};
    const persk::event_record r = dalvo::google_record(source, calendar_id, "UTC");
    ASSERT_EQ(r.attenders.size(), 3u);
    EXPECT_EQ(r.attenders[0].self, true);
    EXPECT_EQ(r.attenders[1].self, false);
    EXPECT_EQ(r.attenders[2].self, false);
    EXPECT_EQ(r.confirmed, "accepted");
}

// With no attendee entry of the user's own, confirmed falls back to "attending". The organiser's
// text has the form "name (email)" only when there is a displayName.
TEST(google_record, an_organiser_without_a_name_is_its_email_and_an_all_day_item_starts_at_00_01) {
    nlohmann::json source = item({{"date", "2031-06-01"}});
    source["organizer"] = {{"email", "boss@example.com"}};
    const persk::event_record r = dalvo::google_record(source, calendar_id, "UTC");
    EXPECT_EQ(r.org, "boss@example.com");
    EXPECT_EQ((std::vector<int>{r.year, r.month, r.day, r.hour, r.minute}), (std::vector<int>{2031, 6, 1, 0, 1}));
    EXPECT_TRUE(r.attenders.empty());
    EXPECT_EQ(r.confirmed, "attending");
    EXPECT_EQ(r.repeat, (persk::repeat_steps{0, 0, 0, 0, 0}));
}

// A value that is no list is treated as empty and the item is still kept. That leniency ends at
// the list itself: a list with an entry lacking its email makes the whole record fail.
TEST(google_record, an_unreadable_attendee_list_counts_as_none) {
    nlohmann::json source = item();
    source["attendees"] = "not a list";
    EXPECT_TRUE(dalvo::google_record(source, calendar_id, "UTC").attenders.empty());
}

// Only a missing summary is tolerated; one that is present but is not a string makes google_record
// throw.
TEST(google_record, an_item_without_summary_has_the_empty_title) {
    nlohmann::json source = item();
    source.erase("summary");
    EXPECT_EQ(dalvo::google_record(source, calendar_id, "UTC").text, "");
}

TEST(google_record, the_repetition_is_the_first_rrule_line_wherever_it_stands) {
    struct row {
        nlohmann::json recurrence;
        persk::repeat_steps expected;
    };
    // In the second row the lower-case "rrule:" line comes before the yearly one, so it wins and
    // the step is one day. A rule that cannot be read, such as INTERVAL=many or a WKST without a
    // value, gives no repetition instead of an exception. Braces around a single text make a JSON
    // list of one, whereas the bare "RRULE:FREQ=DAILY" is a plain string and counts as no
    // recurrence.
    const std::vector<row> rows = {
        {{"EXDATE;TZID=Europe/London:20310312T103000", "RRULE:FREQ=WEEKLY;INTERVAL=2"}, {0, 0, 14, 0, 0}},
        {{"RDATE:20310312T103000Z", "EXDATE:20310319T103000Z", "rrule:FREQ=DAILY", "RRULE:FREQ=YEARLY"},
         {0, 0, 1, 0, 0}},
        {{"EXDATE:20310312T103000Z"}, {0, 0, 0, 0, 0}},
        {{"RRULE:FREQ=DAILY;INTERVAL=many"}, {0, 0, 0, 0, 0}},
        {{"RRULE:FREQ=DAILY;WKST"}, {0, 0, 0, 0, 0}},
        {"RRULE:FREQ=DAILY", {0, 0, 0, 0, 0}},
        {nlohmann::json::array(), {0, 0, 0, 0, 0}},
    };
    for (const row& r : rows) {
        nlohmann::json source = item();
        source["recurrence"] = r.recurrence;
        EXPECT_EQ(dalvo::google_record(source, calendar_id, "UTC").repeat, r.expected) << r.recurrence.dump();
    }
}

TEST(google_record, fails_without_the_parts_an_event_needs) {
    // Each entry names a damage and does it to an otherwise good item. The long step is a rule
    // that reads well, so it is not dropped like an unreadable one but refused with the record.
    // The last entry is the user's own, from which confirmed would have to be taken, and it has no
    // responseStatus to take.
    const std::vector<std::pair<std::string, std::function<void(nlohmann::json&)>>> damage = {
        {"no start", [](nlohmann::json& i) { i.erase("start"); }},
        {"empty start", [](nlohmann::json& i) { i["start"] = nlohmann::json::object(); }},
        {"summary not a text", [](nlohmann::json& i) { i["summary"] = 12; }},
        {"no organiser", [](nlohmann::json& i) { i.erase("organizer"); }},
        {"organiser without email", [](nlohmann::json& i) { i["organizer"] = {{"displayName", "X"}}; }},
        {"no id", [](nlohmann::json& i) { i.erase("id"); }},
        {"impossible date", [](nlohmann::json& i) { i["start"] = {{"date", "2031-02-30"}}; }},
        {"a year past the calendar", [](nlohmann::json& i) { i["start"] = {{"date", "10000-01-01"}}; }},
        // The store's own test of a record: no date can take a step longer than the calendar twice.
        {"a step longer than the calendar",
         [](nlohmann::json& i) { i["recurrence"] = {"RRULE:FREQ=YEARLY;INTERVAL=20000"}; }},
        {"attendee without email", [](nlohmann::json& i) { i["attendees"] = {{{"responseStatus", "accepted"}}}; }},
        {"own entry without answer", [](nlohmann::json& i) { i["attendees"] = {{{"email", calendar_id}}}; }},
    };
    // Every round starts from a fresh item, so an exception can come only from the one change
    // named in the message.
    for (const auto& [what, change] : damage) {
        nlohmann::json source = item();
        change(source);
        EXPECT_ANY_THROW(dalvo::google_record(source, calendar_id, "UTC")) << what;
    }
}

// A cancelled item may hold little more than its id, as these do. With no start or organizer
// google_record would throw on it, so is_cancelled has to be asked first. The stub of a single
// occurrence, with a recurringEventId, counts the same as that of a whole item.
TEST(google_record, only_cancelled_items_are_deletion_stubs) {
    EXPECT_TRUE(dalvo::is_cancelled({{"id", "x"}, {"status", "cancelled"}}));
    EXPECT_TRUE(dalvo::is_cancelled({{"id", "x_20310305T103000Z"}, {"status", "cancelled"}, {"recurringEventId", "x"}}));
    EXPECT_FALSE(dalvo::is_cancelled(item()));
    EXPECT_FALSE(dalvo::is_cancelled({{"id", "x"}, {"status", "tentative"}}));
}

TEST(outlook_record, builds_every_field_of_an_event) {
    dalvo::cloud::outlook_event event = outlook({"Work", "Home"});
    event.location = "Room 4";
    event.attendees = {{"Robin", "robin@example.com", "accepted"},
                       {"Kim", "kim@example.com", std::nullopt},
                       {"Lee", "lee@example.com", "tentativelyAccepted"}};

    const persk::event_record r = dalvo::outlook_record(event, work_calendar());

    // No zone is passed to outlook_record, and the event's own numbers arrive unchanged.
    EXPECT_EQ((std::vector<int>{r.year, r.month, r.day, r.hour, r.minute}), (std::vector<int>{2031, 4, 30, 9, 5}));
    // Of several categories the first becomes the record's category.
    EXPECT_EQ(r.category, "Work");
    EXPECT_EQ(r.alarmtype, "None.");
    EXPECT_EQ(r.reminders, (std::vector<bool>{false, false, false, false}));
    EXPECT_EQ(r.text, "Review");
    EXPECT_EQ(r.org, "Sam Example (sam@example.com)");
    EXPECT_EQ(r.repeat, (persk::repeat_steps{0, 0, 0, 0, 0}));
    ASSERT_EQ(r.attenders.size(), 3u);
    // Answers get a capital first letter, an attendee without one becomes "NeedsResponse", and
    // self follows from the calendar's address. The confirmed field takes the answer in this
    // changed spelling.
    EXPECT_EQ(r.attenders[0], (persk::attendee_entry{"robin@example.com", "Accepted", true}));
    EXPECT_EQ(r.attenders[1], (persk::attendee_entry{"kim@example.com", "NeedsResponse", false}));
    EXPECT_EQ(r.attenders[2], (persk::attendee_entry{"lee@example.com", "TentativelyAccepted", false}));
    EXPECT_EQ(r.confirmed, "Accepted");
    EXPECT_TRUE(r.gc.empty());
    EXPECT_EQ(r.mc, (std::vector<std::string>{"Work"}));
    // The id in the link is the event's object_id, not its ical_uid.
    EXPECT_EQ(r.microsoft_id, (std::vector<persk::cloud_link>{{"Work", "AAMk-1"}}));
    // Unlike Google's, an Outlook location is stored with a "Location: " label in front.
    EXPECT_EQ(r.location, "Location: Room 4");
}

TEST(outlook_record, an_event_without_categories_takes_the_calendar_name) {
    dalvo::cloud::outlook_calendar calendar = work_calendar();
    calendar.name = "Team";
    const persk::event_record r = dalvo::outlook_record(outlook(), calendar);
    EXPECT_EQ(r.category, "Team");
    EXPECT_TRUE(r.attenders.empty());
    EXPECT_EQ(r.confirmed, "attending");
}

TEST(outlook_record, maps_the_recurrence_to_repeat_steps) {
    struct row {
        std::string frequency;
        int interval;
        persk::repeat_steps expected;
    };
    // The step is the interval times the unit: weekly with 2 is 14 days, monthly with 3 is three
    // months. Case does not matter in the frequency, an unknown one such as "hourly" gives no
    // repetition, and an interval of 0 counts as 1.
    const std::vector<row> rows = {
        {"weekly", 2, {0, 0, 14, 0, 0}}, {"daily", 1, {0, 0, 1, 0, 0}},   {"monthly", 3, {0, 3, 0, 0, 0}},
        {"yearly", 1, {1, 0, 0, 0, 0}},  {"Weekly", 1, {0, 0, 7, 0, 0}}, {"hourly", 4, {0, 0, 0, 0, 0}},
        {"daily", 0, {0, 0, 1, 0, 0}},
    };
    for (const row& r : rows) {
        dalvo::cloud::outlook_event event = outlook();
        event.recurrence = dalvo::cloud::outlook_recurrence{r.frequency, r.interval};
        EXPECT_EQ(dalvo::outlook_record(event, work_calendar()).repeat, r.expected)
            << r.frequency << " " << r.interval;
    }
}

// Refusal means an exception, so the caller gets no record to store. One event fails for a step of
// 20000 years, the other for the date of 31 April.
TEST(outlook_record, an_event_the_store_may_not_keep_is_refused) {
    dalvo::cloud::outlook_event long_step = outlook();
    long_step.recurrence = dalvo::cloud::outlook_recurrence{"yearly", 20000};
    EXPECT_ANY_THROW(dalvo::outlook_record(long_step, work_calendar()));
    dalvo::cloud::outlook_event no_such_day = outlook();
    no_such_day.day = 31;
    no_such_day.month = 4;
    EXPECT_ANY_THROW(dalvo::outlook_record(no_such_day, work_calendar()));
}
