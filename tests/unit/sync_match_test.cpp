// Matching pulled events to the store: which record a pulled one replaces, what it keeps, and
// when the new-event sound is due.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dalvo/dates.hpp"
#include "dalvo/sync/match.hpp"

using dalvo::cloud_service;

namespace {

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

persk::event_record google(int day, std::string text, std::string id) {
    persk::event_record r = record(day, 10, 30, std::move(text));
    r.gc = {{"me@example.com", std::move(id)}};
    return r;
}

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
    r.alarmtype = "Repetitive.";
    r.reminders = {true, false, true};
    r.gc = {{"me@example.com", "g-1"}};
    r.mc = {"Work"};
    r.microsoft_id = {{"Work", "o-1"}};
    return r;
}

long long before_every_record() { return dalvo::wall_microseconds(2031, 1, 1, 0, 0); }
long long after_every_record() { return dalvo::wall_microseconds(2032, 1, 1, 0, 0); }

}  // namespace

TEST(merged, keeps_the_local_fields_and_the_other_services_links) {
    const persk::event_record stored = wizard(3, "Dentist");

    persk::event_record from_google = google(3, "Dentist", "g-1");
    from_google.attenders = {{"kim@example.com", "accepted", false}};
    const persk::event_record g = dalvo::merged(from_google, stored, cloud_service::google);
    EXPECT_EQ(g.alarmtype, "Repetitive.");
    EXPECT_EQ(g.reminders, stored.reminders);
    EXPECT_EQ(g.microsoft_id, stored.microsoft_id);
    EXPECT_EQ(g.mc, stored.mc);
    EXPECT_EQ(g.gc, from_google.gc);
    EXPECT_EQ(g.attenders, from_google.attenders);
    EXPECT_EQ(g.category, from_google.category);

    persk::event_record from_outlook = outlook(3, "Dentist", "o-2");
    const persk::event_record o = dalvo::merged(from_outlook, stored, cloud_service::outlook);
    EXPECT_EQ(o.alarmtype, "Repetitive.");
    EXPECT_EQ(o.reminders, stored.reminders);
    EXPECT_EQ(o.gc, stored.gc);
    EXPECT_EQ(o.microsoft_id, from_outlook.microsoft_id);
    EXPECT_EQ(o.mc, from_outlook.mc);
    EXPECT_EQ(o.category, "Work");
}

TEST(event_already_exists, prefers_the_same_record_then_the_first_with_start_minute_and_title) {
    persk::event_record other_minute = google(3, "Dentist", "g-0");
    other_minute.minute = 31;
    persk::event_record changed = google(3, "Dentist", "g-1");
    changed.location = "old room";
    const std::vector<persk::event_record> store = {
        google(2, "Dentist", "g-9"),  // another day
        other_minute,
        changed,                       // same start and title, another location
        google(3, "Dentist", "g-1"),  // the same record
        google(3, "Dentist", "g-2"),
    };
    dalvo::match_index index(store);

    EXPECT_EQ(index.event_already_exists(google(3, "Dentist", "g-1"), cloud_service::google), 3);
    EXPECT_EQ(index.event_already_exists(google(3, "Dentist", "g-5"), cloud_service::google), 2);
    EXPECT_EQ(index.event_already_exists(google(3, "Dentist ", "g-1"), cloud_service::google), -1);
    EXPECT_EQ(index.event_already_exists(google(4, "Dentist", "g-1"), cloud_service::google), -1);
}

TEST(event_already_exists, a_record_the_pull_would_leave_as_it_is_counts_as_the_same) {
    persk::event_record settled = wizard(3, "Dentist");
    settled.category = "me@example.com";
    const std::vector<persk::event_record> store = {google(3, "Dentist", "g-7"), settled};
    dalvo::match_index index(store);
    persk::event_record pulled = google(3, "Dentist", "g-1");
    EXPECT_EQ(index.event_already_exists(pulled, cloud_service::google), 1);
}

TEST(event_already_exists, finds_records_appended_after_the_index_was_built) {
    std::vector<persk::event_record> store = {google(2, "Dentist", "g-1")};
    store.reserve(4);
    dalvo::match_index index(store);
    store.push_back(outlook(5, "Review", "o-1"));
    index.appended(1);
    EXPECT_EQ(index.event_already_exists(google(5, "Review", "g-3"), cloud_service::google), 1);
}

TEST(store_pulled, an_exact_match_replaces_the_record_silently) {
    std::vector<persk::event_record> store = {google(3, "Dentist", "g-1")};
    EXPECT_FALSE(dalvo::store_pulled(store, {{google(3, "Dentist", "g-1"), cloud_service::google}},
                                     before_every_record()));
    EXPECT_EQ(store, std::vector<persk::event_record>{google(3, "Dentist", "g-1")});
}

TEST(store_pulled, a_changed_match_is_replaced_with_the_sound_also_in_the_past) {
    std::vector<persk::event_record> store = {google(3, "Dentist", "g-1")};
    persk::event_record pulled = google(3, "Dentist", "g-1");
    pulled.attenders = {{"kim@example.com", "accepted", false}};
    EXPECT_TRUE(dalvo::store_pulled(store, {{pulled, cloud_service::google}}, after_every_record()));
    EXPECT_EQ(store, std::vector<persk::event_record>{pulled});
}

TEST(store_pulled, new_events_are_appended_and_only_those_ahead_ask_for_the_sound) {
    std::vector<persk::event_record> store = {google(3, "Dentist", "g-1")};
    const long long mid_may = dalvo::wall_microseconds(2031, 5, 15, 0, 0);
    EXPECT_FALSE(dalvo::store_pulled(store, {{google(4, "Past", "g-2"), cloud_service::google}}, mid_may));
    EXPECT_TRUE(dalvo::store_pulled(store, {{google(20, "Ahead", "g-3"), cloud_service::google}}, mid_may));
    ASSERT_EQ(store.size(), 3u);
    EXPECT_EQ(store[1].text, "Past");
    EXPECT_EQ(store[2].text, "Ahead");
}

TEST(store_pulled, a_wizard_event_keeps_its_reminders_and_links_and_stays_silent_once_settled) {
    std::vector<persk::event_record> store = {wizard(3, "Dentist")};
    const std::vector<dalvo::pulled_event> both = {{outlook(3, "Dentist", "o-1"), cloud_service::outlook},
                                                   {google(3, "Dentist", "g-1"), cloud_service::google}};
    // The first pull takes the cloud's view of the event: a change, once.
    EXPECT_TRUE(dalvo::store_pulled(store, both, after_every_record()));
    ASSERT_EQ(store.size(), 1u);
    EXPECT_EQ(store[0].alarmtype, "Repetitive.");
    EXPECT_EQ(store[0].reminders, (std::vector<bool>{true, false, true}));
    EXPECT_EQ(store[0].gc, (std::vector<persk::cloud_link>{{"me@example.com", "g-1"}}));
    EXPECT_EQ(store[0].microsoft_id, (std::vector<persk::cloud_link>{{"Work", "o-1"}}));
    EXPECT_EQ(store[0].mc, (std::vector<std::string>{"Work"}));
    // Every later pull of both services leaves it as it is, without the sound.
    const persk::event_record settled = store[0];
    EXPECT_FALSE(dalvo::store_pulled(store, both, after_every_record()));
    EXPECT_EQ(store, std::vector<persk::event_record>{settled});
}

TEST(store_pulled, a_new_event_on_both_services_becomes_one_record) {
    std::vector<persk::event_record> store;
    dalvo::store_pulled(store,
                        {{outlook(3, "Review", "o-1"), cloud_service::outlook},
                         {google(3, "Review", "g-1"), cloud_service::google}},
                        after_every_record());
    ASSERT_EQ(store.size(), 1u);
    EXPECT_EQ(store[0].microsoft_id, (std::vector<persk::cloud_link>{{"Work", "o-1"}}));
    EXPECT_EQ(store[0].gc, (std::vector<persk::cloud_link>{{"me@example.com", "g-1"}}));
}
