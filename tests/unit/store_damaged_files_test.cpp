// Damaged data files and impossible records: what can be read is kept, the original of a file
// that did not read whole is kept aside before it is replaced, and an impossible record stays out
// of the store without spoiling the others.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "dalvo/cloud/google_oauth.hpp"
#include "dalvo/cloud/textbackend.hpp"
#include "dalvo/codec.hpp"
#include "dalvo/data_files.hpp"
#include "dalvo/data_folder.hpp"
#include "dalvo/event_record.hpp"
#include "dalvo/fix_events.hpp"
#include "dalvo/ordering.hpp"
#include "dalvo/sync/sync.hpp"
#include "persk/persk.hpp"
#include "platform/paths.hpp"
#include "platform/protect.hpp"
#include "store_support.hpp"
#include "support/temp_folder.hpp"

using store_test::record;
namespace fs = std::filesystem;

namespace {

std::vector<persk::event_record> numbered(int count) {
    std::vector<persk::event_record> events;
    // The remainders keep each date and time valid, and days stop at 28 so that they fit February
    // too. For i = 30 this gives month 7, day 3, 06:30. The number in the title makes each record
    // distinct, so none is merged away as a duplicate.
    for (int i = 0; i < count; ++i) events.push_back(record(2030, 1 + i % 12, 1 + i % 28, i % 24, i % 60, "Event " + std::to_string(i)));
    return events;
}

// Sorted, so that a comparison does not depend on the order of the store.
std::vector<std::string> titles(const std::vector<persk::event_record>& events) {
    std::vector<std::string> texts;
    for (const auto& r : events) texts.push_back(r.text);
    std::sort(texts.begin(), texts.end());
    return texts;
}

// Adds to the data folder fixture a listing of the copies kept aside and a fresh start from the
// files on disk.
class store_damaged_files : public store_test::data_folder_test {
protected:
    // The files beside the data files whose name begins so.
    std::vector<std::string> kept_aside(const std::string& name) {
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(folder_)) {
            const std::string file = entry.path().filename().string();
            // Looks for the prefix at position 0 only, so it finds the plain .damaged name as well
            // as names with more after it.
            if (file.rfind(name + ".damaged", 0) == 0) found.push_back(file);
        }
        // A name sorts before longer names that begin with it, so the plain .damaged file comes
        // first and the dated one after it.
        std::sort(found.begin(), found.end());
        return found;
    }
    void load() {
        // The reset comes first because the loader keeps events and alarms that are already in
        // memory, and these would be counted as read from the file.
        store_test::reset_shared_state();
        dalvo::load_settings(folder_.string());
    }
};

TEST_F(store_damaged_files, every_readable_record_of_a_damaged_events_file_is_kept) {
    const auto all = numbered(200);
    const std::string whole = dalvo::codec::encode_events(all);
    // Where each record begins, to damage one of them.
    std::vector<std::size_t> lengths;
    std::size_t records = 0;
    // A list of one record is a single head byte followed by the record, so the size less 1 is the
    // length of the record. The sum is the size of all records without the head of the full list.
    for (const auto& r : all) records += lengths.emplace_back(dalvo::codec::encode_events({r}).size() - 1);
    std::vector<std::size_t> starts;
    // What is left of the file after taking off the records is the list head, two bytes for 200
    // items, so the first record begins there. Each next start adds the length of the record
    // before it.
    for (std::size_t i = 0, at = whole.size() - records; i < all.size(); at += lengths[i++]) starts.push_back(at);
    // Changes one byte at an offset inside the chosen record, in a fresh copy of the file, so the
    // cases do not add up.
    auto damaged = [&](std::size_t record, std::size_t offset, char byte) {
        std::string bytes = whole;
        bytes[starts[record] + offset] = byte;
        return bytes;
    };
    struct damage_case {
        const char* what;
        std::string bytes;
        std::size_t expected;
    };
    // Damage inside one of the 200 records costs that record alone and leaves 199, which means
    // reading has to find the start of the next one again. Damage to the list head, or a byte
    // after the end, costs no record.
    const damage_case cases[] = {
        {"cut in half", whole.substr(0, whole.size() / 2), 0},  // counted below
        {"the head of a record in the middle", damaged(100, 0, '\xff'), 199},
        {"a length inside a record in the middle", damaged(100, 1, '\x7b'), 199},
        {"a field name inside a record in the middle", damaged(100, 2, 'X'), 199},
        {"garbage over a record", whole.substr(0, starts[50]) + std::string(40, '\x9b') + whole.substr(starts[51]), 199},
        {"the head of the list", std::string("\x41") + whole.substr(1), 200},
        {"a byte after the end", whole + std::string(1, '\x00'), 200},
        {"the last record cut", whole.substr(0, whole.size() - 5), 199},
    };
    for (const damage_case& c : cases) {
        write("events.dat", c.bytes);
        load();
        // Zero marks a count that is worked out here. Record i ends where record i + 1 begins, and
        // the last one at the end of the whole file; a record that ends exactly at the cut still
        // counts.
        std::size_t expected = c.expected;
        if (expected == 0) {
            // Every record that ends before the cut.
            for (std::size_t i = 0; i < starts.size(); ++i)
                if ((i + 1 < starts.size() ? starts[i + 1] : whole.size()) <= c.bytes.size()) ++expected;
        }
        EXPECT_EQ(persk::events.size(), expected) << c.what;
        EXPECT_FALSE(persk::status.has_value());
    }
}

TEST_F(store_damaged_files, the_original_is_kept_aside_before_the_first_save_replaces_it) {
    const std::string whole = dalvo::codec::encode_events(numbered(100));
    const std::string cut = whole.substr(0, whole.size() / 2);
    write("events.dat", cut);
    load();
    const std::size_t readable = persk::events.size();
    // Half of 100 records of similar length should leave nearly 50. The bound makes sure the rest
    // of the test works on a store that was really read in part.
    ASSERT_GT(readable, 40u);
    EXPECT_TRUE(kept_aside("events.dat").empty()) << "nothing is written before a save";

    // The first writer keeps it, whichever it is (here a pull's write), and a later one does not again.
    dalvo::write_events_file();
    EXPECT_EQ(kept_aside("events.dat"), std::vector<std::string>{"events.dat.damaged"});
    EXPECT_EQ(read("events.dat.damaged"), cut);
    // The new file is whole again and holds just the records that could be read, so the rest is
    // now found only in the copy kept aside.
    EXPECT_EQ(dalvo::codec::decode_events(read("events.dat"))->size(), readable);
    dalvo::save();
    // The second writer finds the original already kept and makes no further copy.
    EXPECT_EQ(kept_aside("events.dat").size(), 1u);

    // Damaged again at a later start: the earlier copy stays, the new one has the date in its name.
    const std::string cut_again = read("events.dat").substr(0, 1000);
    write("events.dat", cut_again);
    load();
    dalvo::save();
    const auto aside = kept_aside("events.dat");
    ASSERT_EQ(aside.size(), 2u);
    // The first copy must not be overwritten by the second one.
    EXPECT_EQ(read("events.dat.damaged"), cut);
    EXPECT_EQ(read(aside[1]), cut_again);
    EXPECT_EQ(aside[1].rfind("events.dat.damaged-", 0), 0u);
}

TEST_F(store_damaged_files, a_file_that_reads_whole_is_not_kept_aside) {
    persk::events = numbered(10);
    persk::alarms = {{"Wake up.", 7, 0, 0}};
    persk::notes = {{"2024:3:1", {"Note"}}};
    // Saves, loads and saves again: the second save is the one that would keep aside a file the
    // load had not read whole.
    dalvo::save();
    load();
    dalvo::save();
    for (const char* name : {"settings.dat", "auth.dat", "events.dat", "alarms.dat", "notes.dat"})
        EXPECT_TRUE(kept_aside(name).empty()) << name;
}

TEST_F(store_damaged_files, notes_alarms_and_settings_cut_short_keep_what_comes_before_the_cut) {
    persk::notes_book notes;
    // Many short entries, so that a cut at half the bytes leaves some of them whole and loses
    // others.
    for (int day = 1; day <= 28; ++day) notes["2024:2:" + std::to_string(day)] = {"Line of day " + std::to_string(day)};
    std::vector<persk::alarm_entry> alarms;
    for (int n = 0; n < 40; ++n) alarms.push_back({"Alarm " + std::to_string(n) + ".", n % 24, n, 0});
    const std::string notes_file = dalvo::codec::encode_notes(notes);
    const std::string alarms_file = dalvo::codec::encode_alarms(alarms);
    persk::format = 12;
    persk::bong = "Hourly.";
    persk::show_seconds = false;
    dalvo::save();
    const std::string settings_file = read("settings.dat");
    write("notes.dat", notes_file.substr(0, notes_file.size() / 2));
    write("alarms.dat", alarms_file.substr(0, alarms_file.size() / 2));
    // Cut inside the sixth position (the chime rule): the first five stand.
    const std::size_t cut = settings_file.find("Hourly.") + 3;
    write("settings.dat", settings_file.substr(0, cut));

    load();
    // Bounds and not exact counts, as the entries differ in length and the cut falls by bytes.
    EXPECT_GT(persk::notes.size(), 10u);
    EXPECT_LT(persk::notes.size(), 28u);
    EXPECT_GT(persk::alarms.size(), 15u);
    EXPECT_LT(persk::alarms.size(), 40u);
    // The key 2024:2:5 has seven characters before the day, so substr(7) gives 5 and the line must
    // be Line of day 5. A note that survived is complete and still under its own day.
    for (const auto& [day, lines] : persk::notes) EXPECT_EQ(lines, std::vector<std::string>{"Line of day " + day.substr(7)});
    // Set to other values than the saved ones, so that 12 and false below can only come from the
    // file. The chime rule keeps the value given here, since the cut one is not taken.
    persk::format = 24;
    persk::bong = "Never.";
    persk::show_seconds = true;
    // A file read only in part still counts as read.
    EXPECT_TRUE(dalvo::read_settings(folder_));
    EXPECT_EQ(persk::format, 12);
    EXPECT_FALSE(persk::show_seconds);
    EXPECT_EQ(persk::bong, "Never.");

    dalvo::save();
    for (const char* name : {"settings.dat", "alarms.dat", "notes.dat"})
        EXPECT_EQ(kept_aside(name), std::vector<std::string>{std::string(name) + ".damaged"}) << name;
    // The copy holds the damaged bytes as they were found, not what was made of them.
    EXPECT_EQ(read("notes.dat.damaged"), notes_file.substr(0, notes_file.size() / 2));
}

TEST_F(store_damaged_files, sign_ins_whose_key_is_out_of_reach_are_not_saved_over_with_none) {
    persk::google_code = std::make_shared<dalvo::cloud::google_credentials>(
        "access", "refresh", "https://oauth2.example/token", "id", "secret",
        std::vector<std::string>{"https://www.googleapis.com/auth/calendar"}, 1900000000LL);
    // Kept in its serialised form to compare the sign-in after the key is back.
    const std::string signed_in = persk::google_code->to_bytes();
    dalvo::save();
    const std::string sealed = read("auth.dat");

    // A run that cannot reach the key: the sign-ins stay in the file for a run that can.
    platform::protect::set_key_file(home_ / "elsewhere" / "key");
    load();
    EXPECT_FALSE(persk::google_code);
    // Nothing is signed in at this point, yet the file must not be written as having none: it
    // still holds sign-ins that could not be opened.
    dalvo::save();
    EXPECT_EQ(read("auth.dat"), sealed);
    // No copy is needed, because the file was not replaced.
    EXPECT_TRUE(kept_aside("auth.dat").empty());

    platform::protect::set_key_file(home_ / "key");
    load();
    ASSERT_TRUE(persk::google_code);
    // With the right key in place again, the same file gives back the whole sign-in.
    EXPECT_EQ(persk::google_code->to_bytes(), signed_in);
}

TEST_F(store_damaged_files, a_new_sign_in_replaces_sign_ins_that_could_not_be_opened_after_keeping_them_aside) {
    // Not a file that protection made, so it does not open with the right key either.
    write("auth.dat", std::string(80, 'x'));
    load();
    EXPECT_FALSE(persk::google_code);
    persk::microsoft_code = std::make_shared<dalvo::cloud::textbackend>();
    // Unlike in the test above there is a sign-in to store now, so the file has to be replaced,
    // and its old bytes are kept first.
    dalvo::save();
    EXPECT_EQ(read("auth.dat.damaged"), std::string(80, 'x'));
    load();
    EXPECT_TRUE(persk::microsoft_code);
}

// Records no calendar holds: each is left out alone, and the store still works.
TEST_F(store_damaged_files, impossible_records_stay_out_and_the_others_stay_usable) {
    struct impossible {
        const char* what;
        persk::event_record record;
    };
    // The date and time are valid here, so only the repeat step can be the reason for a refusal.
    auto with_step = [](persk::repeat_steps steps) { return record(2030, 5, 5, 9, 0, "Bad step", steps); };
    // Years run from 1 to 9999, and a step that would leave that range in one move is refused in
    // whichever unit it is given: 120,000 months divided by 12 are 10,000 years.
    const impossible cases[] = {
        {"day 0", record(2030, 5, 0, 9, 0, "Bad")},
        {"month 13", record(2030, 13, 1, 9, 0, "Bad")},
        {"month 0", record(2030, 0, 1, 9, 0, "Bad")},
        {"31 April", record(2030, 4, 31, 9, 0, "Bad")},
        {"hour 25", record(2030, 5, 5, 25, 0, "Bad")},
        {"hour -1", record(2030, 5, 5, -1, 0, "Bad")},
        {"minute 61", record(2030, 5, 5, 9, 61, "Bad")},
        {"year 0", record(0, 5, 5, 9, 0, "Bad")},
        {"year 10000", record(10000, 5, 5, 9, 0, "Bad")},
        {"a negative step", with_step({0, 0, -1, 0, 0})},
        {"a step of ten thousand years", with_step({10000, 0, 0, 0, 0})},
        {"a step of ten thousand years in months", with_step({0, 120'000, 0, 0, 0})},
    };
    const auto good = record(2030, 6, 1, 9, 0, "Good", {0, 0, 1, 0, 0});
    for (const impossible& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(dalvo::record_fault(c.record).has_value());
        // The impossible record stands between two good ones, so losing the records before or
        // after it would show.
        persk::events = {good, c.record, record(2030, 6, 2, 9, 0, "Also good")};
        dalvo::write_events_file();
        store_test::reset_shared_state();
        store_test::fake_window window;
        // Sorting inside the view change puts the loaded records through the ordering, as a real
        // window would.
        window.on_change_view = [](const std::string&) { dalvo::sort_events(); };
        persk::cl = &window;
        dalvo::load_settings(folder_.string());
        EXPECT_EQ(titles(persk::events), (std::vector<std::string>{"Also good", "Good"}));
        EXPECT_EQ(window.calls, (std::vector<std::string>{"change_view Date View.", "update_days"}));
        // Noon on 1 June is three hours past the daily event's 9:00, so its step of one day takes
        // it to 2 June. The clock is passed in, which keeps the result the same on every run.
        EXPECT_NO_THROW(dalvo::fix_events([] { return store_test::at(2030, 6, 1, 12, 0); }));
        EXPECT_NO_THROW(dalvo::sort_events());
        EXPECT_NO_THROW(dalvo::cleanup());
        ASSERT_EQ(persk::events.size(), 2u);
        EXPECT_EQ(persk::events[0].day, 2) << "the daily event moved on";
        // The window is a local of this round of the loop, so the global pointer must be cleared
        // before it goes out of scope.
        persk::cl = nullptr;
    }
    // A pull after such a start puts the store in place and writes it.
    dalvo::sync();
    EXPECT_EQ(dalvo::codec::decode_events(read("events.dat"))->size(), 2u);
}

TEST_F(store_damaged_files, possible_records_have_no_fault) {
    // The first and the last minute of the allowed range, a leap day in a leap year, and long
    // steps that still stay inside the range.
    for (const auto& r : {record(1, 1, 1, 0, 0), record(9999, 12, 31, 23, 59), record(2024, 2, 29, 12, 30),
                          record(2030, 1, 1, 9, 0, "every 10 years", {10, 0, 0, 0, 0}),
                          record(2030, 1, 1, 9, 0, "every 24 months", {0, 24, 0, 0, 0})})
        EXPECT_FALSE(dalvo::record_fault(r).has_value()) << r.year << "-" << r.month << "-" << r.day;
    // The repeats the program itself offers must pass as well.
    for (const auto& repeat : persk::tlist) EXPECT_FALSE(dalvo::record_fault(record(2030, 1, 1, 9, 0, "x", repeat)));
}

}  // namespace
