/*
 * Saves the program's state to its data files and loads it back, with whole, damaged, missing and
 * unwritable files. Data goes from the persk globals through save or a single writer to disk, and
 * returns through read_settings for settings.dat and load_settings for the sign-ins, events,
 * alarms and notes. Between the two the tests clear the globals, because the loader adds stored
 * events and alarms to those already in memory. Tests for odd content skip the codec and write raw
 * bytes or hand-built CBOR instead.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <thread>

#include <nlohmann/json.hpp>
#include <sys/stat.h>

#include "dalvo/cloud/google_oauth.hpp"
#include "dalvo/cloud/textbackend.hpp"
#include "dalvo/codec.hpp"
#include "dalvo/data_files.hpp"
#include "dalvo/data_folder.hpp"
#include "dalvo/ordering.hpp"
#include "persk/persk.hpp"
#include "platform/paths.hpp"
#include "platform/protect.hpp"
#include "store_support.hpp"
#include "support/temp_folder.hpp"

using store_test::record;
namespace fs = std::filesystem;

namespace {

// Encodes a value as it is, without the codec, so that a test can write files of a shape the
// program does not produce.
std::string cbor(const nlohmann::ordered_json& value) {
    std::string bytes;
    nlohmann::ordered_json::to_cbor(value, bytes);
    return bytes;
}

nlohmann::ordered_json record_json(const persk::event_record& r) {
    // Encodes a list of one record and takes the record out again, which gives the real field
    // layout in its stored order. Tests copy it and spoil single fields.
    return nlohmann::ordered_json::from_cbor(dalvo::codec::encode_events({r}))[0];
}

class store_data_files : public store_test::data_folder_test {};

TEST_F(store_data_files, the_data_folder_is_chosen_and_made) {
    EXPECT_EQ(dalvo::data_folder(), home_ / "data-home" / "Merivane");
    // Removed so that the next call has to create the folder and not just name it.
    fs::remove_all(home_ / "data-home");
    const fs::path before = fs::current_path();
    // The portable check looks for an entry named data in the current folder, so the test moves
    // into a folder where it controls whether there is one.
    fs::current_path(home_);
    EXPECT_EQ(dalvo::choose_data_folder(), home_ / "data-home" / "Merivane");
    EXPECT_TRUE(fs::is_directory(home_ / "data-home" / "Merivane"));
    EXPECT_EQ(persk::portable, 0);

    // An entry named data, even a file, makes the run portable.
    std::ofstream(home_ / "data") << "x";
    // The answer is the relative path data and not one under the data home, so it depends on the
    // current folder staying the same.
    EXPECT_EQ(dalvo::choose_data_folder(), fs::path("data"));
    EXPECT_EQ(persk::portable, 1);
    EXPECT_EQ(persk::path, "data");
    fs::remove(home_ / "data");
    fs::create_directory(home_ / "data");
    // Back to 0, so that the second choice has to set it again, this time for a real folder.
    persk::portable = 0;
    EXPECT_EQ(dalvo::choose_data_folder(), fs::path("data"));
    EXPECT_EQ(persk::portable, 1);
    // The current folder belongs to the whole process and would otherwise stay changed for the
    // tests that follow.
    fs::current_path(before);
}

TEST_F(store_data_files, save_and_load_give_back_every_file) {
    persk::clocks = {"Europe/Berlin", "UTC"};
    persk::main_clock = "Europe/Berlin";
    persk::show_seconds = false;
    persk::format = 12;
    persk::alarmsound = "rooster";
    persk::bong = "Hourly.";
    persk::bongsound = "bong";
    persk::appvolume = 0.35;
    persk::calendars.google.second = {"primary", "team@example.org"};
    persk::calendars.outlook.second = {"Calendar"};

    // Fills the fields that are easiest to lose: accented text, a guest with and one without the
    // optional flag, four reminders, and a link with and one without an event id.
    auto full = record(2030, 5, 6, 7, 8, "Full \xc3\xa9v\xc3\xa9nement", {0, 1, 0, 0, 0});
    full.attenders = {{"me@example.org", "tentative", true}, {"you@example.org", "needsAction", std::nullopt}};
    full.reminders = {false, false, false, false};
    // These first two bytes are not valid UTF-8, so the organiser must be stored without being
    // treated as checked text.
    full.org = "\xff\xfe raw organiser";
    full.gc = {{"primary", "g1"}, {"bare", std::nullopt}};
    full.microsoft_id = {{"Calendar", "m1"}};
    full.mc = {"Calendar"};
    persk::events = {full, record(2031, 1, 1, 0, 0, "Plain")};
    persk::alarms = {{"Wake up.", 7, 0, 0}, {"Tea timer.", 16, 4, 31}};
    persk::notes = {{"2024:3:1", {"Buy milk", "\xe2\x82\xac 5"}}, {"2024:12:24", {"Presents"}}};
    // Copies to compare with, since the reset below empties the globals.
    const auto events = persk::events;
    const auto alarms = persk::alarms;
    const auto notes = persk::notes;

    dalvo::save();
    for (const char* name : {"settings.dat", "auth.dat", "events.dat", "alarms.dat", "notes.dat"})
        EXPECT_TRUE(fs::exists(folder_ / name)) << name;

    store_test::reset_shared_state();
    // These are cleared or changed by hand on top of the reset, so that equal values afterwards
    // can only come from settings.dat.
    persk::clocks.clear();
    persk::main_clock.reset();
    persk::appvolume = 1.0;
    persk::calendars = {};
    ASSERT_TRUE(dalvo::read_settings(folder_));
    EXPECT_EQ(persk::clocks, (std::vector<std::string>{"Europe/Berlin", "UTC"}));
    EXPECT_EQ(persk::main_clock, "Europe/Berlin");
    EXPECT_FALSE(persk::show_seconds);
    EXPECT_EQ(persk::format, 12);
    EXPECT_EQ(persk::alarmsound, "rooster");
    EXPECT_EQ(persk::bong, "Hourly.");
    EXPECT_EQ(persk::bongsound, "bong");
    EXPECT_DOUBLE_EQ(persk::appvolume, 0.35);
    EXPECT_EQ(persk::calendars.google, (std::pair<std::string, std::vector<std::string>>{"google", {"primary", "team@example.org"}}));
    EXPECT_EQ(persk::calendars.outlook.second, std::vector<std::string>{"Calendar"});

    dalvo::load_settings(folder_.string());
    EXPECT_EQ(persk::events, events);
    EXPECT_EQ(persk::alarms, alarms);
    EXPECT_EQ(persk::notes, notes);
    // Categories have no file of their own. They are collected from the loaded events, and both of
    // these share one.
    EXPECT_EQ(persk::categories, std::vector<std::string>{"Health"});
    EXPECT_FALSE(persk::status.has_value());
    EXPECT_FALSE(persk::google_code);
    EXPECT_FALSE(persk::microsoft_code);

    // Titles are texts and note lines byte strings, and records keep their field order.
    auto stored = nlohmann::ordered_json::from_cbor(read("events.dat"));
    EXPECT_TRUE(stored[0]["text"].is_string());
    EXPECT_EQ(stored[0].begin().key(), "year");
    EXPECT_EQ((--stored[0].end()).key(), "mc");
    EXPECT_TRUE(nlohmann::json::from_cbor(read("notes.dat"))["2024:3:1"][0].is_binary());
    // The sign-ins are never kept in the clear.
    EXPECT_TRUE(nlohmann::json::from_cbor(read("auth.dat"), true, false).is_discarded());
}

TEST_F(store_data_files, events_dat_is_one_cbor_list_of_records) {
    // The counts lie on both sides of the steps in a CBOR list head: up to 23 fits in the head
    // byte, 24 to 255 takes one more byte, 256 takes two and 70000 takes four.
    for (std::size_t count : {0u, 1u, 23u, 24u, 255u, 256u, 70000u}) {
        std::vector<persk::event_record> events(count, record(2030, 1, 1, 9, 0, "Same"));
        const std::string bytes = dalvo::codec::encode_events(events);
        const auto value = nlohmann::ordered_json::from_cbor(bytes);
        ASSERT_TRUE(value.is_array());
        EXPECT_EQ(value.size(), count);
        std::string again;
        nlohmann::ordered_json::to_cbor(value, again);
        // Equal bytes after encoding again show that the head has its shortest form and that the
        // file has nothing beyond what the library itself would write.
        EXPECT_EQ(again, bytes) << count;
    }
}

TEST_F(store_data_files, sign_ins_are_kept_protected_and_come_back) {
    persk::google_code = std::make_shared<dalvo::cloud::google_credentials>(
        "ya29.access-secret", "1//refresh-secret", "https://oauth2.example/token", "client-id", "client-secret",
        std::vector<std::string>{"https://www.googleapis.com/auth/calendar"}, 1900000000LL);
    auto store = std::make_shared<dalvo::cloud::textbackend>();
    store->store({{"access_token", "EwB-access-secret"}, {"refresh_token", "M.R3-refresh-secret"},
                  {"expires_at", 1900000000LL}, {"scope", "Calendars.ReadWrite"}});
    persk::microsoft_code = store;
    // Taken before the save, so the sign-in that comes back is compared with the state that went
    // in.
    const std::string google_saved = persk::google_code->to_bytes();
    dalvo::save();

    const std::string file = read("auth.dat");
    // Searches the raw file for the telling part of each token, which would be found even if only
    // the structure around it were hidden.
    for (const char* secret : {"access-secret", "refresh-secret", "client-secret"})
        EXPECT_EQ(file.find(secret), std::string::npos) << secret;

    store_test::reset_shared_state();
    dalvo::load_settings(folder_.string());
    ASSERT_TRUE(persk::google_code);
    ASSERT_TRUE(persk::microsoft_code);
    EXPECT_EQ(persk::google_code->to_bytes(), google_saved);
    EXPECT_EQ(persk::microsoft_code->token(), store->token());

    // A sign-in saved as none comes back as none, whatever was there before.
    persk::microsoft_code.reset();
    dalvo::save();
    // Memory now says the opposite of the file: no Google sign-in, but a Microsoft one. The load
    // has to restore the first and also clear the second.
    persk::google_code.reset();
    persk::microsoft_code = store;
    dalvo::load_settings(folder_.string());
    EXPECT_TRUE(persk::google_code);
    EXPECT_FALSE(persk::microsoft_code);
}

TEST_F(store_data_files, settings_are_read_position_by_position) {
    // The file written below ends before these two settings, so they have to keep the values given
    // here.
    persk::bong = "Never.";
    persk::appvolume = 1.0;
    // Five positions only: the clocks, the main clock, the seconds flag, the hour format and the
    // alarm sound. A shorter list is read as far as it goes.
    write("settings.dat", cbor(nlohmann::ordered_json::array({nlohmann::ordered_json::array({"UTC"}), 0, false, 12, "cat"})));
    // Set so that the 0 in the file has something to clear.
    persk::main_clock = "Europe/Paris";
    ASSERT_TRUE(dalvo::read_settings(folder_));
    EXPECT_EQ(persk::clocks, std::vector<std::string>{"UTC"});
    EXPECT_FALSE(persk::main_clock.has_value());  // 0: none yet
    EXPECT_FALSE(persk::show_seconds);
    EXPECT_EQ(persk::format, 12);
    EXPECT_EQ(persk::alarmsound, "cat");
    EXPECT_EQ(persk::bong, "Never.");
    EXPECT_DOUBLE_EQ(persk::appvolume, 1.0);

    // A position of the wrong kind stops the reading there.
    persk::format = 24;
    // The fourth position is a text where a number belongs. The main clock before it is taken, the
    // format stays 24, and dog after it is not read although it would be valid, so cat remains.
    write("settings.dat", cbor(nlohmann::ordered_json::array({nlohmann::ordered_json::array({"UTC"}), "UTC", true, "twelve", "dog"})));
    ASSERT_TRUE(dalvo::read_settings(folder_));
    EXPECT_EQ(persk::main_clock, "UTC");
    EXPECT_EQ(persk::format, 24);
    EXPECT_EQ(persk::alarmsound, "cat");

    // A file whose outer value is no list is not read at all, and neither is a missing one; both
    // give false, unlike the partly read list above.
    write("settings.dat", cbor(nlohmann::ordered_json::object({{"clocks", 1}})));
    EXPECT_FALSE(dalvo::read_settings(folder_));
    fs::remove(folder_ / "settings.dat");
    EXPECT_FALSE(dalvo::read_settings(folder_));
}

TEST_F(store_data_files, first_start_with_an_empty_folder) {
    store_test::fake_window window;
    // A window is set, so the empty list of calls below comes from the empty store and not from a
    // missing window.
    persk::cl = &window;
    dalvo::load_settings(folder_.string());
    EXPECT_TRUE(persk::events.empty());
    EXPECT_TRUE(persk::alarms.empty());
    EXPECT_TRUE(persk::notes.empty());
    EXPECT_TRUE(persk::categories.empty());
    EXPECT_TRUE(window.calls.empty());  // nothing to regroup
    EXPECT_FALSE(persk::status.has_value());
    // The events count as loaded even though there was no file to read.
    EXPECT_TRUE(dalvo::events_loaded());
}

TEST_F(store_data_files, the_loader_regroups_by_the_focused_view) {
    // An empty view name, as when no view has the focus, falls back to the date view.
    for (auto [focused, expected] : {std::pair{"Category View.", "Category View."}, std::pair{"Date View.", "Date View."},
                                     std::pair{"", "Date View."}}) {
        store_test::reset_shared_state();
        // Stored in the wrong order, so that A in first place shows the ordering has run.
        persk::events = {record(2030, 1, 2, 9, 0, "B"), record(2030, 1, 1, 9, 0, "A")};
        dalvo::write_events_file();
        // Otherwise the loader would keep these two beside the ones it reads.
        persk::events.clear();
        store_test::fake_window window;
        window.view = focused;
        // The window orders the store itself while regrouping, as the Events screen does.
        window.on_change_view = [](const std::string&) { dalvo::sort_events(); };
        persk::cl = &window;
        dalvo::load_settings(folder_.string());
        // The view is regrouped first and the days are updated after it.
        EXPECT_EQ(window.calls, (std::vector<std::string>{std::string("change_view ") + expected, "update_days"}));
        EXPECT_EQ(persk::events.size(), 2u);
        EXPECT_EQ(persk::events[0].text, "A");
    }
}

TEST_F(store_data_files, records_that_cannot_be_read_are_dropped_one_by_one) {
    // The variants below are copies of this record with one field spoilt or in an unusual form.
    // Those that should survive get a title of their own, to be recognised in the result.
    auto good = record_json(record(2030, 1, 1, 9, 0, "Good"));
    auto number_title = good;
    number_title["text"] = 5;
    auto bytes_title = good;
    // A title stored as a byte string is accepted and read as text, while the number above loses
    // the record.
    bytes_title["text"] = nlohmann::ordered_json::binary({'B', 'y', 't', 'e', 's'});
    auto listed_category = good;
    // Of a list of categories the first is taken; the empty list further down has none to take,
    // and its record is dropped.
    listed_category["category"] = nlohmann::ordered_json::array({"Sport", "Health"});
    listed_category["text"] = "Listed";
    auto empty_category = good;
    empty_category["category"] = nlohmann::ordered_json::array();
    auto missing_field = good;
    missing_field.erase("datestr");
    auto four_flags = good;
    // Four numbers are read as four flags. Two flags are too few, so the record that has them is
    // dropped.
    four_flags["reminders"] = nlohmann::ordered_json::array({0, 0, 0, 0});
    four_flags["text"] = "Imported";
    auto two_flags = good;
    two_flags["reminders"] = nlohmann::ordered_json::array({true, false});
    auto old_repeat = good;
    // A plain 0 in place of the five steps is read as no repeat, which is five zeros.
    old_repeat["repeat"] = 0;
    old_repeat["text"] = "Old";
    auto wrapped_links = good;
    // A bare text becomes a link without an event id. The pair lies one list deeper than usual and
    // is unwrapped into a calendar and its id.
    wrapped_links["gc"] = nlohmann::ordered_json::array({"bare", nlohmann::ordered_json::array({nlohmann::ordered_json::array({"cal", "id"})})});
    wrapped_links["text"] = "Wrapped";
    auto bad_hour = good;
    // A fraction is not cut down to 9: the record is dropped.
    bad_hour["hour"] = 9.5;
    auto huge = good;
    // Does not fit in a 32-bit int, so it must be refused and not wrapped round to some other
    // year.
    huge["year"] = 1LL << 40;

    // Seventeen items give six events. The spoilt title comes three times in a row, so reading has
    // to go on after repeated failures, and the listed category comes twice, of which the cleanup
    // leaves one.
    auto file = nlohmann::ordered_json::array({good, number_title, number_title, number_title, bytes_title, listed_category,
                                               listed_category, empty_category, missing_field, four_flags, two_flags,
                                               old_repeat, wrapped_links, bad_hour, huge, "not a record", 7});
    write("events.dat", cbor(file));
    dalvo::load_settings(folder_.string());

    std::vector<std::string> texts;
    for (const auto& r : persk::events) texts.push_back(r.text);
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(texts, (std::vector<std::string>{"Bytes", "Good", "Imported", "Listed", "Old", "Wrapped"}));
    for (const auto& r : persk::events) {
        if (r.text == "Listed") {
            EXPECT_EQ(r.category, "Sport");
        } else if (r.text == "Imported") {
            EXPECT_EQ(r.reminders, std::vector<bool>(4, false));
        } else if (r.text == "Old") {
            EXPECT_EQ(r.repeat, (persk::repeat_steps{0, 0, 0, 0, 0}));
        } else if (r.text == "Wrapped") {
            EXPECT_EQ(r.gc, (std::vector<persk::cloud_link>{{"bare", std::nullopt}, {"cal", "id"}}));
        }
    }
    // Each category once, in the order of its first record after ordering.
    EXPECT_EQ(persk::categories, (std::vector<std::string>{"Health", "Sport"}));
    EXPECT_FALSE(persk::status.has_value());
}

TEST_F(store_data_files, a_damaged_file_of_each_kind_loses_only_itself) {
    persk::events = {record(2030, 1, 1, 9, 0, "Kept")};
    persk::alarms = {{"Wake up.", 7, 0, 0}};
    persk::notes = {{"2024:3:1", {"Note"}}};
    dalvo::save();
    const std::string events = read("events.dat");
    // The same bytes go into all four files. Two of them are made from events.dat, so for the
    // other files they are also content of the wrong kind.
    const std::vector<std::string> damages = {
        "",
        "\xff\xff\xff",
        events.substr(0, events.size() / 2),
        events + std::string(1, '\0'),
        std::string(100000, '\x81'),                              // a list in a list in a list ...
        std::string("\x9b\xff\xff\xff\xff\xff\xff\xff\xff", 9),  // a list claiming 2^64 items
        std::string("\x5b\xff\xff\xff\xff\xff\xff\xff\xff", 9),  // a byte string claiming as much
        std::string("\xd8\x20\x01", 3),                             // a tagged value
        cbor(nlohmann::ordered_json::object({{"a", 1}})),
    };
    for (const char* name : {"auth.dat", "events.dat", "alarms.dat", "notes.dat"}) {
        const std::string file = name;
        // Kept to put the file back after its damages, so that only one file at a time is spoilt.
        const std::string good = read(file);
        for (std::size_t i = 0; i < damages.size(); ++i) {
            write(file, damages[i]);
            // Without this the events and alarms of the round before would be kept by the loader
            // and counted as read.
            store_test::reset_shared_state();
            dalvo::load_settings(folder_.string());
            // A whole list with a byte after it still gives its record.
            const std::size_t events_left = file != "events.dat" || i == 3 ? 1u : 0u;
            EXPECT_EQ(persk::events.size(), events_left) << file << " damage " << i;
            EXPECT_EQ(persk::alarms.size(), file == "alarms.dat" ? 0u : 1u) << file << " damage " << i;
            EXPECT_EQ(persk::notes.size(), file == "notes.dat" ? 0u : 1u) << file << " damage " << i;
            EXPECT_FALSE(persk::status.has_value());
        }
        write(file, good);
    }
}

TEST_F(store_data_files, entries_of_wrong_kinds_are_dropped_alone) {
    using json = nlohmann::ordered_json;
    // The first and the last entry survive. An hour given as text, a list that is too short and a
    // bare number each lose only their own entry, and a name stored as bytes is accepted.
    write("alarms.dat", cbor(json::array({json::array({"Wake up.", 7, 0, 0}), json::array({"Bad", "7", 0, 0}),
                                         json::array({"Short", 7}), 3, json::array({json::binary({'T'}), 8, 1, 2})})));
    // Lines may be bytes or text, even mixed within one day. A day that is no list is dropped, and
    // so is one whose only line is itself a list.
    write("notes.dat", cbor(json::object({{"2024:3:1", json::array({json::binary({'a'}), "b"})}, {"2024:3:2", 5},
                                          {"2024:3:3", json::array({json::array()})}})));
    dalvo::load_settings(folder_.string());
    EXPECT_EQ(persk::alarms, (std::vector<persk::alarm_entry>{{"Wake up.", 7, 0, 0}, {"T", 8, 1, 2}}));
    EXPECT_EQ(persk::notes, (persk::notes_book{{"2024:3:1", {"a", "b"}}}));
}

TEST_F(store_data_files, alarms_set_before_the_loader_read_them_are_kept) {
    persk::alarms = {{"Stored.", 6, 0, 0}};
    dalvo::save();
    // Stands for an alarm set while the program was starting, before its file had been read.
    persk::alarms = {{"Set just now.", 9, 30, 0}};
    store_test::fake_window window;
    persk::cl = &window;
    dalvo::load_settings(folder_.string());
    // Stored alarms come first and the new one after them; neither replaces the other.
    EXPECT_EQ(persk::alarms, (std::vector<persk::alarm_entry>{{"Stored.", 6, 0, 0}, {"Set just now.", 9, 30, 0}}));

    // Also when the window is already going away.
    persk::alarms = {{"Late.", 1, 2, 3}};
    // A window being destroyed must not make the loader skip the merge, or the late alarm would
    // push out the stored ones. Set just now. is gone because it was never saved.
    window.destroyed = true;
    dalvo::load_settings(folder_.string());
    EXPECT_EQ(persk::alarms, (std::vector<persk::alarm_entry>{{"Stored.", 6, 0, 0}, {"Late.", 1, 2, 3}}));
}

TEST_F(store_data_files, events_added_before_the_loader_read_them_stay_after_the_stored_ones) {
    // Has the same date, time and title as the event added later and differs in category. The two
    // therefore tie in the ordering, but are not duplicates that the cleanup would merge.
    auto stored = record(2030, 1, 1, 9, 0, "Same");
    stored.category = "Stored";
    persk::events = {stored, record(2030, 1, 2, 9, 0, "Later")};
    dalvo::write_events_file();
    // Added by the wizard or an import while the loader had not read events.dat yet.
    auto added = record(2030, 1, 1, 9, 0, "Same");
    added.category = "Added";
    persk::events = {added};
    dalvo::load_settings(folder_.string());
    ASSERT_EQ(persk::events.size(), 3u);
    // Equal start times keep the order in which the events were joined, with the stored one first.
    EXPECT_EQ(persk::events[0].category, "Stored");
    EXPECT_EQ(persk::events[1].category, "Added");
    EXPECT_EQ(persk::events[2].text, "Later");
}

TEST_F(store_data_files, no_window_leaves_the_events_loaded_but_not_regrouped) {
    // No window is set in this test. The repeated A and the wrong order show which steps run
    // without one.
    persk::events = {record(2030, 1, 2, 9, 0, "B"), record(2030, 1, 1, 9, 0, "A"), record(2030, 1, 1, 9, 0, "A")};
    dalvo::write_events_file();
    persk::events.clear();
    dalvo::load_settings(folder_.string());
    ASSERT_EQ(persk::events.size(), 2u);  // still cleaned up and ordered
    EXPECT_EQ(persk::events[0].text, "A");
    EXPECT_FALSE(persk::status.has_value());
}

TEST_F(store_data_files, an_unusable_record_does_not_stop_the_loader) {
    // A record that is no date is left out; the others are ordered and the sign-in restore still runs.
    persk::countries = {"DE"};
    // 30 February is no date, so this record must go without an exception ending the load.
    persk::events = {record(2030, 2, 30, 9, 0, "Bad"), record(2030, 1, 2, 9, 0, "Good"), record(2030, 1, 1, 9, 0, "First")};
    dalvo::write_events_file();
    persk::events.clear();
    dalvo::load_settings(folder_.string());
    ASSERT_EQ(persk::events.size(), 2u);
    EXPECT_EQ(persk::events[0].text, "First");
    // The zone and the country names are filled in by the loader as well, so they show that it
    // went on after the bad record.
    EXPECT_TRUE(persk::localtz.has_value());
    EXPECT_FALSE(persk::cnames.empty());
    EXPECT_FALSE(persk::status.has_value());
}

TEST_F(store_data_files, the_loader_records_the_zone_and_the_country_names) {
    // ZZ has no country name and is left out. The names come back in alphabetical order, so
    // Germany stands before United Kingdom although GB is first here.
    persk::countries = {"GB", "DE", "ZZ"};
    dalvo::load_settings(folder_.string());
    EXPECT_EQ(persk::localtz, platform::tz::machine_zone());
    EXPECT_EQ(persk::cnames, (std::vector<std::string>{"Germany", "United Kingdom"}));
}

TEST_F(store_data_files, a_file_that_cannot_be_written_does_not_stop_the_others) {
    dalvo::save();
    // Kept to show that events.dat is rewritten although another file fails in the same save.
    const std::string old_events = read("events.dat");
    persk::format = 12;
    persk::events = {record(2030, 1, 1, 9, 0, "New")};
    persk::alarms = {{"New.", 1, 0, 0}};
    // auth.dat cannot be replaced: a folder stands in its place.
    fs::remove(folder_ / "auth.dat");
    fs::create_directory(folder_ / "auth.dat");
    // The file inside means that a plain remove cannot clear the folder away.
    std::ofstream(folder_ / "auth.dat" / "keep") << "x";
    dalvo::save();
    EXPECT_TRUE(fs::is_directory(folder_ / "auth.dat"));
    EXPECT_NE(read("events.dat"), old_events);
    store_test::reset_shared_state();
    // Differs from the saved 12, so the value checked below must have come from settings.dat.
    persk::format = 24;
    dalvo::read_settings(folder_);
    EXPECT_EQ(persk::format, 12);
    dalvo::load_settings(folder_.string());
    EXPECT_EQ(persk::events.size(), 1u);
    EXPECT_EQ(persk::alarms.size(), 1u);
}

TEST_F(store_data_files, without_the_users_key_the_others_are_still_saved) {
    persk::alarms = {{"Old.", 1, 0, 0}};
    dalvo::save();
    const std::string old_auth = read("auth.dat");
    // The key file cannot be made: a plain file stands where its folder should be.
    std::ofstream(home_ / "not-a-folder") << "x";
    // Without a key the sign-ins cannot be protected. The old auth.dat then has to stay byte for
    // byte, and nothing may be written in the clear in its place.
    platform::protect::set_key_file(home_ / "not-a-folder" / "key");
    persk::alarms = {{"New.", 2, 0, 0}};
    persk::notes = {{"2024:3:1", {"Note"}}};
    dalvo::save();
    EXPECT_EQ(read("auth.dat"), old_auth);
    store_test::reset_shared_state();
    dalvo::load_settings(folder_.string());
    // The new alarm and the note did reach the disk in the save that could not write the sign-ins.
    EXPECT_EQ(persk::alarms, (std::vector<persk::alarm_entry>{{"New.", 2, 0, 0}}));
    EXPECT_EQ(persk::notes.size(), 1u);
}

TEST_F(store_data_files, a_write_that_fails_midway_leaves_the_old_file) {
    persk::events = {record(2030, 1, 1, 9, 0, "Old")};
    dalvo::write_events_file();
    const std::string before = read("events.dat");
    // The disk fails the new content before it is whole on it.
    platform::paths::use_sync([](int) {
        errno = EIO;
        return -1;
    });
    persk::events = {record(2030, 1, 1, 9, 0, "New")};
    // A single writer passes the failure on to its caller, whereas save goes on with the other
    // files.
    EXPECT_THROW(dalvo::write_events_file(), std::exception);
    // An empty function brings back the real flush, which the write at the end of the test needs.
    platform::paths::use_sync({});
    EXPECT_EQ(read("events.dat"), before);
    // The unfinished temporary file must be removed as well, not just left unused.
    for (const auto& entry : fs::directory_iterator(folder_))
        EXPECT_FALSE(entry.path().filename().string().ends_with(".tmp")) << entry.path();
    dalvo::write_events_file();
    EXPECT_NE(read("events.dat"), before);
}

TEST_F(store_data_files, save_makes_every_missing_level) {
    // Takes away the data folder and its parent, so two levels have to be made.
    fs::remove_all(home_ / "data-home");
    persk::alarms = {{"A.", 1, 2, 3}};
    dalvo::save();
    EXPECT_TRUE(fs::exists(folder_ / "alarms.dat"));
    dalvo::write_notes_file();
    EXPECT_TRUE(fs::exists(folder_ / "notes.dat"));
}

TEST_F(store_data_files, writers_of_events_dat_take_turns) {
    std::vector<std::thread> writers;
    // Eight threads each add one event and then write the whole store, so that their writes
    // overlap.
    for (int i = 0; i < 8; ++i)
        writers.emplace_back([i] {
            {
                // The inner braces release the mutex before the write, so a thread does not enter
                // write_events_file while holding it.
                std::lock_guard lock(persk::events_mutex);
                persk::events.push_back(record(2030, 1, 1 + i, 9, 0, "W"));
            }
            dalvo::write_events_file();
        });
    for (auto& writer : writers) writer.join();
    // The file holds a whole store, and the last writer's store is the full one.
    auto stored = dalvo::codec::decode_events(read("events.dat"));
    ASSERT_TRUE(stored);
    // Each thread adds before it writes, so the last state taken of the store has all eight
    // events. If an older one with, say, seven were put in place after it, the count would fall
    // short here.
    EXPECT_EQ(stored->size(), 8u);
}

}  // namespace
