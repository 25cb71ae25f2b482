// Matching pulled events to the store: which record a pulled one replaces, what it keeps, and
// when the new-event sound is due.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dalvo/dates.hpp"
#include "dalvo/sync/match.hpp"
#include "platform/timezones.hpp"
#include "unit/support/local_time.hpp"

using dalvo::cloud_service;

namespace {

// Checks how a pulled event finds its record in the store, what the two become when merged, and
// when a whole pull asks for the sound. The builders here make records in May 2031 that differ in
// little but day, title and links, so a test can set one difference at a time. match_index answers
// with a position in the store or -1, merged combines a pulled record with a stored one, and
// store_pulled applies a full pull with its deletions and returns whether the sound is due. Its
// last two arguments are separate moments: the one from which a new event counts as ahead, and the
// clock for moving repeating records on.
persk::event_record record(int day, int hour, int minute, std::string text) {
    persk::event_record r;
    r.year = 2031;
    r.month = 5;
    r.day = day;
    r.hour = hour;
    r.minute = minute;
    r.category = "me@example.com";
    r.alarmtype = "None.";
    r.reminders = {false, false, false, false};
    r.confirmed = "attending";
    r.datestr = "date";
    r.org = "boss@example.com";
    r.text = std::move(text);
    return r;
}

// Two calls with the same day and title but different ids give two copies that only their link can
// tell apart.
persk::event_record google(int day, std::string text, std::string id) {
    persk::event_record r = record(day, 10, 30, std::move(text));
    r.gc = {{"me@example.com", std::move(id)}};
    return r;
}

// The calendar name stands in both mc and microsoft_id, and the tests expect the two lists to
// change together.
persk::event_record outlook(int day, std::string text, std::string id) {
    persk::event_record r = record(day, 10, 30, std::move(text));
    r.category = "Work";
    r.mc = {"Work"};
    r.microsoft_id = {{"Work", std::move(id)}};
    return r;
}

// A wizard record: the user's alarm type and reminders, copies in both services.
persk::event_record wizard(int day, std::string text) {
    persk::event_record r = record(day, 10, 30, std::move(text));
    r.category = "Health";
    r.org = "You.";
    r.alarmtype = "Repetitive.";
    // Three flags where record() sets four false ones, so a comparison shows which side's
    // reminders were kept.
    r.reminders = {true, false, true};
    r.gc = {{"me@example.com", "g-1"}};
    r.mc = {"Work"};
    r.microsoft_id = {{"Work", "o-1"}};
    return r;
}

// The moment from which a new event counts as ahead. With the later one no new event of these
// tests is ahead, so a true result from store_pulled must come from a changed match.
long long before_every_record() { return dalvo::wall_microseconds(2031, 1, 1, 0, 0); }
long long after_every_record() { return dalvo::wall_microseconds(2032, 1, 1, 0, 0); }

// The upkeep's present: after every record of these tests, or before every one.
const dalvo::wall_clock in_2032 = [] { return test_support::local_time_at(2032, 1, 1, 0, 0); };
// With this clock a repeating record is already ahead and stays at its date; with the one above it
// has occurrences to catch up on.
const dalvo::wall_clock in_2030 = [] { return test_support::local_time_at(2030, 1, 1, 0, 0); };

// The service decides which links are read, gc for Google and microsoft_id for Outlook, so the
// record must carry its link in the matching list.
dalvo::pulled_event from_google(persk::event_record r) { return {std::move(r), cloud_service::google}; }
dalvo::pulled_event from_outlook(persk::event_record r) { return {std::move(r), cloud_service::outlook}; }

dalvo::pull_result pulled(std::vector<dalvo::pulled_event> events, std::vector<dalvo::cloud_copy> deleted = {}) {
    return {std::move(events), std::move(deleted)};
}

std::vector<std::string> titles(const std::vector<persk::event_record>& list) {
    std::vector<std::string> out;
    for (const persk::event_record& r : list) out.push_back(r.text);
    return out;
}

}  // namespace

TEST(merged, keeps_what_the_user_set_the_repetition_and_every_link) {
    persk::event_record stored = wizard(3, "Dentist");
    stored.repeat = {0, 0, 1, 0, 0};
    // A second Google link that the pulled copy knows nothing of; it must survive the merge.
    stored.gc.push_back({"family@example.com", "g-2"});

    persk::event_record from_google = google(3, "Dentist", "g-1");
    from_google.attenders = {{"kim@example.com", "accepted", false}};
    from_google.location = "Room 4";
    const persk::event_record g = dalvo::merged(from_google, stored);
    EXPECT_EQ(g.alarmtype, "Repetitive.");
    EXPECT_EQ(g.reminders, stored.reminders);
    EXPECT_EQ(g.category, "Health");
    EXPECT_EQ(g.repeat, (persk::repeat_steps{0, 0, 1, 0, 0})) << "the copy carries no repetition";
    EXPECT_EQ(g.microsoft_id, stored.microsoft_id);
    EXPECT_EQ(g.mc, stored.mc);
    // The pulled link g-1 is already among the stored ones, so it is not added a second time, and
    // g-2 stays behind it.
    EXPECT_EQ(g.gc, stored.gc);
    EXPECT_EQ(g.attenders, from_google.attenders);
    EXPECT_EQ(g.location, "Room 4");

    // Same calendar as the stored Outlook link but a new id, so o-2 takes the place of o-1 instead
    // of standing beside it.
    persk::event_record from_outlook = outlook(3, "Dentist", "o-2");
    from_outlook.repeat = {0, 0, 7, 0, 0};
    const persk::event_record o = dalvo::merged(from_outlook, stored);
    EXPECT_EQ(o.repeat, (persk::repeat_steps{0, 0, 7, 0, 0})) << "the cloud's own repetition wins";
    EXPECT_EQ(o.gc, stored.gc);
    EXPECT_EQ(o.microsoft_id, (std::vector<persk::cloud_link>{{"Work", "o-2"}})) << "one link per calendar";
    EXPECT_EQ(o.mc, (std::vector<std::string>{"Work"}));

    // Here the calendar is new to the record, so its link is appended and the one for Work stays.
    // Home follows Work in both lists.
    persk::event_record elsewhere = outlook(3, "Dentist", "o-3");
    elsewhere.mc = {"Home"};
    elsewhere.microsoft_id = {{"Home", "o-3"}};
    const persk::event_record both = dalvo::merged(elsewhere, stored);
    EXPECT_EQ(both.microsoft_id, (std::vector<persk::cloud_link>{{"Work", "o-1"}, {"Home", "o-3"}}));
    EXPECT_EQ(both.mc, (std::vector<std::string>{"Work", "Home"}));
}

TEST(event_already_exists, the_link_comes_first_whatever_changed) {
    persk::event_record moved = google(9, "Dentist, moved", "g-1");
    moved.hour = 15;
    // Both records have the old day, hour and title, so the link g-1 alone can lead to position 1.
    const std::vector<persk::event_record> store = {google(3, "Dentist", "g-7"), google(3, "Dentist", "g-1")};
    const dalvo::pull_result wanted = pulled({from_google(moved)});
    // The index is built from the store together with the pull it will be asked about.
    dalvo::match_index index(store, wanted);
    EXPECT_EQ(index.event_already_exists(from_google(moved)), 1);
}

TEST(event_already_exists, the_same_id_in_another_calendar_of_the_service_is_the_event_moved_there) {
    // Pulled from me@example.com: renamed and at another time than the record has it.
    persk::event_record moved = google(9, "Dentist, moved", "g-1");
    // Day, hour and title all differ from the stored records, so a match by start and title cannot
    // hide a failure of the id rule.
    moved.hour = 15;
    const dalvo::pulled_event pulled_copy = from_google(moved);
    persk::event_record elsewhere = google(3, "Dentist", "g-1");
    elsewhere.gc = {{"family@example.com", "g-1"}};
    persk::event_record elsewhere_and_another_here = elsewhere;
    // This record already has g-2 in the pulled calendar. Taking it for g-1 would merge two
    // separate events of that calendar.
    elsewhere_and_another_here.gc.push_back({"me@example.com", "g-2"});
    persk::event_record outlook_id = outlook(3, "Dentist", "g-1");
    struct row {
        std::string what;
        std::vector<persk::event_record> store;
        long expected;
    };
    // In the first row position 0 has another id and positions 1 and 2 both qualify, so the lower
    // one is expected. In the last row the id text is equal but sits in microsoft_id, which a
    // Google copy does not look at.
    const std::vector<row> rows = {
        {"the first record holding the id in another calendar", {google(3, "Other", "g-4"), elsewhere, elsewhere}, 1},
        {"not one that already stands for another event of the pulled calendar", {elsewhere_and_another_here}, -1},
        {"an Outlook id is no Google id", {outlook_id}, -1},
    };
    for (const row& r : rows) {
        const dalvo::pull_result wanted = pulled({pulled_copy});
        dalvo::match_index index(r.store, wanted);
        EXPECT_EQ(index.event_already_exists(pulled_copy), r.expected) << r.what;
    }
}

TEST(event_already_exists, an_unlinked_copy_takes_a_record_of_its_start_and_title_that_holds_no_other_copy_there) {
    persk::event_record other_minute = record(3, 10, 31, "Dentist");
    // The location is no part of the match, so a record that differs there is still taken.
    persk::event_record changed = record(3, 10, 30, "Dentist");
    changed.location = "old room";
    persk::event_record copy_elsewhere = record(3, 10, 30, "Dentist");
    copy_elsewhere.gc = {{"family@example.com", "g-9"}};
    struct row {
        std::string what;
        std::vector<persk::event_record> store;
        long expected;
    };
    // In the first row position 0 is a day early and position 1 a minute late; 2 and 3 both fit,
    // and the lower wins. The title is compared exactly, so a trailing space is enough to refuse a
    // record.
    const std::vector<row> rows = {
        {"first of the same start and title", {record(2, 10, 30, "Dentist"), other_minute, changed, record(3, 10, 30, "Dentist")}, 2},
        {"another copy of the same calendar is another event", {google(3, "Dentist", "g-4")}, -1},
        {"a copy in another calendar is the same event", {copy_elsewhere}, 0},
        {"the title must be the same", {record(3, 10, 30, "Dentist ")}, -1},
        {"an Outlook copy is no Google copy", {outlook(3, "Dentist", "g-5")}, 0},
    };
    const dalvo::pulled_event pulled_copy = from_google(google(3, "Dentist", "g-5"));
    for (const row& r : rows) {
        const dalvo::pull_result wanted = pulled({pulled_copy});
        dalvo::match_index index(r.store, wanted);
        EXPECT_EQ(index.event_already_exists(pulled_copy), r.expected) << r.what;
    }
}

TEST(event_already_exists, finds_records_added_or_changed_after_the_index_was_built) {
    std::vector<persk::event_record> store = {google(2, "Dentist", "g-1")};
    // Room for four keeps push_back from moving the elements, so whatever the index refers to in
    // the store stays valid.
    store.reserve(4);
    const dalvo::pull_result wanted = pulled({from_google(google(5, "Review", "g-3"))});
    dalvo::match_index index(store, wanted);
    store.push_back(outlook(5, "Review", "o-1"));
    // The index has to be told the position of a record that was added or changed. This one has no
    // Google link, so it is found by its start and title.
    index.noted(1);
    EXPECT_EQ(index.event_already_exists(from_google(google(5, "Review", "g-3"))), 1);
    store[0].gc = {{"me@example.com", "g-8"}};
    index.noted(0);
    // Day and title differ from the stored record, so it is the new link g-8 that finds it,
    // although g-8 was not in the pull the index was built for.
    EXPECT_EQ(index.event_already_exists(from_google(google(9, "Other", "g-8"))), 0);
}

namespace {

// The matching rule read plainly, one walk of the whole list per pulled event.
long found_by_walk(const std::vector<persk::event_record>& list, const dalvo::pulled_event& pulled) {
    const dalvo::cloud_copy copy = dalvo::copy_of(pulled);
    auto links = [&](const persk::event_record& r) -> const std::vector<persk::cloud_link>& {
        return copy.service == cloud_service::google ? r.gc : r.microsoft_id;
    };
    // The rules run as separate walks of the list, strongest first. An exact link at position 900
    // therefore beats a mere match of start and title at position 2, which a single walk testing
    // all rules per record would get wrong.
    for (std::size_t i = 0; i < list.size(); ++i)
        for (const persk::cloud_link& link : links(list[i]))
            if (link.calendar == copy.calendar && link.event_id == copy.event_id) return static_cast<long>(i);
    // True when the record already stands for a different event of the pulled calendar. A link
    // without an id does not count, as it names no other event.
    auto another_copy_there = [&](const persk::event_record& r) {
        bool another = false;
        for (const persk::cloud_link& link : links(r))
            another = another || (link.calendar == copy.calendar && link.event_id && *link.event_id != copy.event_id);
        return another;
    };
    // The same event in another calendar of the service.
    for (std::size_t i = 0; i < list.size(); ++i)
        for (const persk::cloud_link& link : links(list[i]))
            if (link.calendar != copy.calendar && link.event_id == copy.event_id && !another_copy_there(list[i]))
                return static_cast<long>(i);
    const persk::event_record& p = pulled.record;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const persk::event_record& r = list[i];
        // The start is compared to the minute, and a difference in any other field does not stop a
        // match.
        if (r.year != p.year || r.month != p.month || r.day != p.day || r.hour != p.hour || r.minute != p.minute ||
            r.text != p.text)
            continue;
        if (!another_copy_there(r)) return static_cast<long>(i);
    }
    return -1;
}

// The record holds the pulled event's id in another calendar of its service.
bool holds_id_elsewhere(const persk::event_record& r, const dalvo::pulled_event& pulled) {
    // Used to sort the results into kinds for the counts, not to find the expected position.
    const dalvo::cloud_copy copy = dalvo::copy_of(pulled);
    for (const persk::cloud_link& link : copy.service == cloud_service::google ? r.gc : r.microsoft_id)
        if (link.calendar != copy.calendar && link.event_id == copy.event_id) return true;
    return false;
}

}  // namespace

TEST(event_already_exists, in_a_large_store_finds_what_a_walk_of_the_whole_store_finds) {
    // Few starts and titles, so that many records share a start, or a start and a title; ids that
    // repeat across calendars and services; records without links.
    std::vector<persk::event_record> store;
    // A fixed seed gives the same store and pull on each run, so a failure can be repeated.
    unsigned seed = 7;
    auto next = [&seed](unsigned below) {
        // Unsigned arithmetic wraps by definition, which the generator relies on. The upper bits
        // are used because the low bits of such a generator repeat after short cycles. From seed 7
        // the first draw is 52332 before the remainder, so a limit of 3 would give 0.
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % below;
    };
    const std::vector<std::string> calendars = {"me@example.com", "family@example.com"};
    // Three days, two minutes and five titles make 30 combinations, so 20,000 records put several
    // hundred on each and the choice of the lowest position matters.
    for (int n = 0; n < 20'000; ++n) {
        persk::event_record r = record(1 + static_cast<int>(next(3)), 10, 30 + static_cast<int>(next(2)),
                                       "Meeting " + std::to_string(next(5)));
        switch (next(4)) {
            case 0: break;
            case 1: r.gc = {{calendars[next(2)], "id-" + std::to_string(next(3000))}}; break;
            case 2: r.microsoft_id = {{"Work", "id-" + std::to_string(next(3000))}}; break;
            default:
                // The second link has no id, as for a copy whose id is not known. It must neither
                // match a pulled id nor block a match by start and title.
                r.gc = {{calendars[0], "id-" + std::to_string(next(3000))}, {calendars[1], std::nullopt}};
                r.microsoft_id = {{"Work", "id-" + std::to_string(next(3000))}};
        }
        store.push_back(std::move(r));
    }
    std::vector<dalvo::pulled_event> events;
    for (int n = 0; n < 600; ++n) {
        // One more day and one more title than the store has, and ids up to 3999 where the store
        // ends at 2999, so some pulled events match nothing.
        persk::event_record r = record(1 + static_cast<int>(next(4)), 10, 30 + static_cast<int>(next(2)),
                                       "Meeting " + std::to_string(next(6)));
        const std::string id = "id-" + std::to_string(next(4000));
        if (next(2) == 0) {
            r.gc = {{calendars[next(2)], id}};
            events.push_back(from_google(std::move(r)));
        } else {
            r.microsoft_id = {{"Work", id}};
            events.push_back(from_outlook(std::move(r)));
        }
    }
    const dalvo::pull_result wanted = pulled(events);
    const dalvo::match_index index(store, wanted);
    // Counts which rule gave each answer. Without the minimums at the end, a change to the
    // generator could leave a rule unused while the comparison still passed.
    std::size_t by_link = 0, by_id_elsewhere = 0, by_start_and_title = 0, new_ones = 0;
    for (const dalvo::pulled_event& event : events) {
        const long expected = found_by_walk(store, event);
        ASSERT_EQ(index.event_already_exists(event), expected) << dalvo::copy_of(event).event_id;
        // When the exact link is in the store, the walk returns its first holder, so equality with
        // the front of this list marks a match by link.
        const std::vector<std::size_t> holders = index.holders(dalvo::copy_of(event));
        if (expected < 0)
            ++new_ones;
        else if (!holders.empty() && static_cast<long>(holders.front()) == expected)
            ++by_link;
        else if (holds_id_elsewhere(store[static_cast<std::size_t>(expected)], event))
            ++by_id_elsewhere;
        else
            ++by_start_and_title;
    }
    // Every way of matching was met.
    EXPECT_GT(by_link, 50u);
    EXPECT_GT(by_id_elsewhere, 20u);
    EXPECT_GT(by_start_and_title, 50u);
    EXPECT_GT(new_ones, 20u);
}

TEST(store_pulled, an_exact_match_replaces_the_record_silently) {
    std::vector<persk::event_record> store = {google(3, "Dentist", "g-1")};
    // The limit lies before the event, so a new one would ask for the sound. False shows that an
    // equal match is not taken for new.
    EXPECT_FALSE(dalvo::store_pulled(store, pulled({from_google(google(3, "Dentist", "g-1"))}), before_every_record(),
                                     in_2030));
    EXPECT_EQ(store, std::vector<persk::event_record>{google(3, "Dentist", "g-1")});
}

TEST(store_pulled, a_changed_match_is_replaced_with_the_sound_also_in_the_past) {
    std::vector<persk::event_record> store = {google(3, "Dentist", "g-1")};
    persk::event_record changed = google(3, "Dentist", "g-1");
    // The attenders are the sole difference, which is enough to count as a change.
    changed.attenders = {{"kim@example.com", "accepted", false}};
    EXPECT_TRUE(dalvo::store_pulled(store, pulled({from_google(changed)}), after_every_record(), in_2032));
    EXPECT_EQ(store, std::vector<persk::event_record>{changed});
}

TEST(store_pulled, an_event_edited_in_title_and_time_stays_one_record) {
    // The second record shares start and title with the first, so the edit must follow the link
    // g-1 and leave g-2 alone.
    std::vector<persk::event_record> store = {google(3, "Dentist", "g-1"), google(3, "Dentist", "g-2")};
    persk::event_record edited = google(4, "Dentist (moved)", "g-1");
    edited.hour = 16;
    EXPECT_TRUE(dalvo::store_pulled(store, pulled({from_google(edited)}), after_every_record(), in_2032));
    EXPECT_EQ(titles(store), (std::vector<std::string>{"Dentist (moved)", "Dentist"}));
    EXPECT_EQ(store[0].hour, 16);
}

TEST(store_pulled, two_events_with_one_title_at_one_minute_stay_two_records) {
    std::vector<persk::event_record> store;
    // When g-2 is handled, the record just stored for g-1 has the same start and title but holds
    // another copy of that calendar, so g-2 gets a record of its own. The second pull then finds
    // both by their links and adds nothing.
    const auto both = pulled({from_google(google(3, "Stand-up", "g-1")), from_google(google(3, "Stand-up", "g-2"))});
    dalvo::store_pulled(store, both, after_every_record(), in_2032);
    dalvo::store_pulled(store, both, after_every_record(), in_2032);
    ASSERT_EQ(store.size(), 2u);
    EXPECT_EQ(store[0].gc, (std::vector<persk::cloud_link>{{"me@example.com", "g-1"}}));
    EXPECT_EQ(store[1].gc, (std::vector<persk::cloud_link>{{"me@example.com", "g-2"}}));
}

TEST(store_pulled, new_events_are_appended_and_only_those_ahead_ask_for_the_sound) {
    std::vector<persk::event_record> store = {google(3, "Dentist", "g-1")};
    // The limit falls between the two new events: 4 May is behind it and stays silent, 20 May is
    // ahead and asks for the sound. Both are stored.
    const long long mid_may = dalvo::wall_microseconds(2031, 5, 15, 0, 0);
    EXPECT_FALSE(dalvo::store_pulled(store, pulled({from_google(google(4, "Past", "g-2"))}), mid_may, in_2030));
    EXPECT_TRUE(dalvo::store_pulled(store, pulled({from_google(google(20, "Ahead", "g-3"))}), mid_may, in_2030));
    EXPECT_EQ(titles(store), (std::vector<std::string>{"Dentist", "Past", "Ahead"}));
}

TEST(store_pulled, a_wizard_event_keeps_its_reminders_and_links_and_stays_silent_once_settled) {
    std::vector<persk::event_record> store = {wizard(3, "Dentist")};
    const auto both = pulled({from_outlook(outlook(3, "Dentist", "o-1")), from_google(google(3, "Dentist", "g-1"))});
    // The first pull takes the cloud's view of the event: a change, once.
    EXPECT_TRUE(dalvo::store_pulled(store, both, after_every_record(), in_2030));
    ASSERT_EQ(store.size(), 1u);
    EXPECT_EQ(store[0].alarmtype, "Repetitive.");
    EXPECT_EQ(store[0].reminders, (std::vector<bool>{true, false, true}));
    EXPECT_EQ(store[0].category, "Health");
    EXPECT_EQ(store[0].gc, (std::vector<persk::cloud_link>{{"me@example.com", "g-1"}}));
    EXPECT_EQ(store[0].microsoft_id, (std::vector<persk::cloud_link>{{"Work", "o-1"}}));
    EXPECT_EQ(store[0].mc, (std::vector<std::string>{"Work"}));
    // Every later pull of both services leaves it as it is, without the sound.
    const persk::event_record settled = store[0];
    // Compared after merging, the stored and pulled sides are now equal. Were the kept fields
    // compared unmerged, each pull would ask for the sound again.
    EXPECT_FALSE(dalvo::store_pulled(store, both, after_every_record(), in_2030));
    EXPECT_EQ(store, std::vector<persk::event_record>{settled});
}

TEST(store_pulled, a_repeating_record_the_upkeep_moved_on_is_no_change) {
    persk::event_record series = google(3, "Stand-up", "g-1");
    series.repeat = {0, 0, 1, 0, 0};
    // The store's copy, moved on by the upkeep to its next occurrence after the present.
    persk::event_record moved_on = series;
    // The pull still carries the first date, 3 May 2031. Moved on to the clock's 1 January 2032,
    // its 10:30 start is the next one after midnight, the same as in this copy.
    moved_on.year = 2032;
    moved_on.month = 1;
    moved_on.day = 1;
    moved_on.datestr = "Thursday, January 1st, 2032";
    std::vector<persk::event_record> store = {moved_on};
    EXPECT_FALSE(dalvo::store_pulled(store, pulled({from_google(series)}), after_every_record(), in_2032));

    persk::event_record later = series;
    // Moving on changes the date but not the hour, so 11:30 against 10:30 still shows as a change.
    later.hour = 11;
    // Starts again from the same record, so the second result does not depend on what the first
    // call stored.
    store = {moved_on};
    EXPECT_TRUE(dalvo::store_pulled(store, pulled({from_google(later)}), after_every_record(), in_2032))
        << "the series itself changed";
}

TEST(store_pulled, a_new_event_on_both_services_becomes_one_record) {
    std::vector<persk::event_record> store;
    // The Outlook copy comes first and is appended. The Google copy then matches that new record
    // by start and title, which works only if the index learns of records added during the same
    // pull.
    dalvo::store_pulled(store,
                        pulled({from_outlook(outlook(3, "Review", "o-1")), from_google(google(3, "Review", "g-1"))}),
                        after_every_record(), in_2032);
    ASSERT_EQ(store.size(), 1u);
    EXPECT_EQ(store[0].microsoft_id, (std::vector<persk::cloud_link>{{"Work", "o-1"}}));
    EXPECT_EQ(store[0].gc, (std::vector<persk::cloud_link>{{"me@example.com", "g-1"}}));
}

TEST(store_pulled, a_deleted_copy_takes_its_link_out_and_a_record_left_with_none_goes) {
    persk::event_record local = record(3, 10, 30, "Dentist");  // linked to nothing: never touched
    persk::event_record on_both = wizard(5, "Review");
    // Replaces the g-1 that wizard() sets, which the first deletion below would otherwise take
    // from this record as well.
    on_both.gc = {{"me@example.com", "g-5"}};
    std::vector<persk::event_record> store = {local, google(3, "Dentist", "g-1"), on_both, outlook(7, "Lunch", "o-7")};
    // Removing g-1 a second time, or an id that was never stored, must do nothing. Taking out o-7
    // leaves Lunch without a link, so it goes; taking out o-1 leaves Review its Google link, so it
    // stays.
    const dalvo::pull_result deletions = pulled({}, {{cloud_service::google, "me@example.com", "g-1"},
                                                     {cloud_service::google, "me@example.com", "g-1"},
                                                     {cloud_service::outlook, "Work", "o-1"},
                                                     {cloud_service::outlook, "Work", "o-7"},
                                                     {cloud_service::google, "me@example.com", "never-stored"}});
    EXPECT_FALSE(dalvo::store_pulled(store, deletions, after_every_record(), in_2030));
    ASSERT_EQ(titles(store), (std::vector<std::string>{"Dentist", "Review"}));
    // Having no links from the start is not the same as losing the last one: a local record must
    // not be swept out with the emptied ones.
    EXPECT_EQ(store[0], local);
    EXPECT_EQ(store[1].gc, on_both.gc) << "its Google copy still exists";
    EXPECT_TRUE(store[1].microsoft_id.empty());
    EXPECT_TRUE(store[1].mc.empty());
}

TEST(store_pulled, stale_duplicates_of_one_copy_go_when_that_copy_is_pulled) {
    // What older pulls left: the same copy in three records, one of them also on Outlook.
    persk::event_record stale = google(2, "Dentist (old title)", "g-1");
    persk::event_record stale_on_both = google(2, "Dentist (older title)", "g-1");
    stale_on_both.microsoft_id = {{"Work", "o-1"}};
    stale_on_both.mc = {"Work"};
    // All three hold g-1. The first takes the pulled content, the second loses g-1 but stays for
    // its Outlook link, and the third has no link left and is removed. That leaves two records,
    // the second with its old title.
    std::vector<persk::event_record> store = {stale, stale_on_both, google(3, "Dentist", "g-1")};
    dalvo::store_pulled(store, pulled({from_google(google(3, "Dentist", "g-1"))}), after_every_record(), in_2032);
    ASSERT_EQ(titles(store), (std::vector<std::string>{"Dentist", "Dentist (older title)"}));
    EXPECT_TRUE(store[1].gc.empty());
    EXPECT_EQ(store[1].microsoft_id, (std::vector<persk::cloud_link>{{"Work", "o-1"}}));
}
