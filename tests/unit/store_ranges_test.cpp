// Alarms and settings read back from the data files that no run could have set: an impossible
// alarm is left out and a setting out of range goes back to its default, each logged, and
// everything else in the file is kept. The save that follows writes what was kept.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "dalvo/codec.hpp"
#include "dalvo/data_files.hpp"
#include "persk/persk.hpp"
#include "platform/paths.hpp"
#include "store_support.hpp"
#include "support/collected_log.hpp"

namespace fs = std::filesystem;

namespace {

class store_ranges : public store_test::data_folder_test {};

std::size_t count_of(const std::string& text, const std::string& part) {
    std::size_t found = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++found;
    return found;
}

TEST_F(store_ranges, impossible_alarms_are_left_out_and_logged_the_rest_kept_in_order) {
    struct stored_alarm {
        persk::alarm_entry alarm;
        bool kept;
    };
    const std::vector<stored_alarm> table = {
        {{"Wake up.", 7, 0, 0}, true},
        {{"Hour twenty-five.", 25, 0, 0}, false},
        {{"Minute sixty-one.", 8, 61, 0}, false},
        {{"Negative second.", 8, 0, -1}, false},
        {{"Midnight.", 0, 0, 0}, true},
        {{"Negative hour.", -1, 30, 0}, false},
        {{"Second sixty.", 9, 15, 60}, false},
        {{"Negative minute.", 9, -5, 0}, false},
        {{"Timer for 1 hour.", 23, 59, 59}, true},
        {{"Hour twenty-four.", 24, 0, 0}, false},
    };
    std::vector<persk::alarm_entry> stored, kept;
    for (const stored_alarm& row : table) {
        stored.push_back(row.alarm);
        if (row.kept) kept.push_back(row.alarm);
    }
    write("alarms.dat", dalvo::codec::encode_alarms(stored));
    const std::string original = read("alarms.dat");

    test_support::collected_log log;
    dalvo::load_settings(folder_.string());
    EXPECT_EQ(persk::alarms, kept);
    const std::string logged = log.text();
    EXPECT_EQ(count_of(logged, "an alarm at"), table.size() - kept.size()) << logged;
    EXPECT_NE(logged.find("alarms.dat: an alarm at 25:0:0 left out"), std::string::npos) << logged;
    EXPECT_NE(logged.find("an alarm at 8:0:-1 left out"), std::string::npos) << logged;
    // Labels are the user's words: they stay out of the log, which may be sent to the maker.
    EXPECT_EQ(logged.find("Hour twenty-five."), std::string::npos);

    // They are not saved back; the file as it was is kept aside once.
    dalvo::save();
    EXPECT_EQ(dalvo::codec::decode_alarms(read("alarms.dat")), kept);
    EXPECT_EQ(platform::paths::read_file(folder_ / "alarms.dat.damaged"), original);
}

TEST_F(store_ranges, settings_out_of_range_go_back_to_their_defaults_and_the_others_are_kept) {
    // What a user who changed every setting has stored.
    dalvo::settings_record chosen;
    chosen.clocks = {"Europe/Paris", "UTC"};
    chosen.main_clock = "Europe/Paris";
    chosen.show_seconds = false;
    chosen.format = 12;
    chosen.alarmsound = "rooster";
    chosen.bong = "Hourly.";
    chosen.bongsound = "bong";
    chosen.appvolume = 0.35;
    chosen.calendars.google.second = {"primary"};
    const dalvo::settings_record defaults;

    struct out_of_range {
        const char* what;
        std::function<void(dalvo::settings_record&)> stored;    // the value in the file
        std::function<void(dalvo::settings_record&)> read;      // what the start takes instead
        const char* logged;                                      // "" when nothing is logged
    };
    const double not_a_number = std::numeric_limits<double>::quiet_NaN();
    const out_of_range table[] = {
        {"an hour format of 13", [](auto& s) { s.format = 13; }, [&](auto& s) { s.format = defaults.format; },
         "the hour format 13 is out of range"},
        {"an hour format of 0", [](auto& s) { s.format = 0; }, [&](auto& s) { s.format = defaults.format; },
         "the hour format 0 is out of range"},
        {"a volume of 500", [](auto& s) { s.appvolume = 5.0; }, [&](auto& s) { s.appvolume = defaults.appvolume; },
         "the volume 5 is out of range"},
        {"a negative volume", [](auto& s) { s.appvolume = -0.01; },
         [&](auto& s) { s.appvolume = defaults.appvolume; }, "the volume -0.01 is out of range"},
        {"a volume that is not a number", [&](auto& s) { s.appvolume = not_a_number; },
         [&](auto& s) { s.appvolume = defaults.appvolume; }, "the volume nan is out of range"},
        {"an alarm sound that is no sound", [](auto& s) { s.alarmsound = "siren"; },
         [&](auto& s) { s.alarmsound = defaults.alarmsound; }, "the alarm sound \"siren\" is out of range"},
        {"a chime sound that is no sound", [](auto& s) { s.bongsound = ""; },
         [&](auto& s) { s.bongsound = defaults.bongsound; }, "the chime sound \"\" is out of range"},
        {"a chime rule that is no rule", [](auto& s) { s.bong = "Every 5 minutes."; },
         [&](auto& s) { s.bong = defaults.bong; }, "the chime rule \"Every 5 minutes.\" is out of range"},
        {"a clock that names no zone", [](auto& s) { s.clocks = {"Europe/Paris", "Mars/Olympus", "UTC"}; },
         [](auto& s) { s.clocks = {"Europe/Paris", "UTC"}; }, "the clock \"Mars/Olympus\" names no time zone"},
        // The ends of each range are in it.
        {"the ends of the ranges", [](auto& s) {
             s.format = 24;
             s.appvolume = 0.0;
         }, [](auto&) {}, ""},
        {"a full volume", [](auto& s) { s.appvolume = 1.0; }, [](auto&) {}, ""},
    };
    for (const out_of_range& row : table) {
        SCOPED_TRACE(row.what);
        store_test::reset_shared_state();
        dalvo::settings_record stored = chosen;
        row.stored(stored);
        write("settings.dat", dalvo::codec::encode_settings(stored));
        dalvo::settings_record expected = stored;
        row.read(expected);

        test_support::collected_log log;
        ASSERT_TRUE(dalvo::read_settings(folder_));
        const dalvo::settings_record taken{persk::clocks, persk::main_clock, persk::show_seconds,
                                           persk::format, persk::alarmsound, persk::bong,
                                           persk::bongsound, persk::appvolume, persk::calendars};
        EXPECT_EQ(taken, expected);
        const std::string logged = log.text();
        if (*row.logged) {
            EXPECT_NE(logged.find(row.logged), std::string::npos) << logged;
        } else {
            EXPECT_EQ(logged.find("out of range"), std::string::npos) << logged;
        }

        // The save at the exit writes the setting as it now stands, not the impossible one.
        dalvo::save();
        dalvo::settings_record saved;
        ASSERT_EQ(dalvo::codec::decode_settings(read("settings.dat"), saved), 9u);
        EXPECT_EQ(saved, expected);
        std::error_code ignored;
        fs::remove(folder_ / "settings.dat.damaged", ignored);
    }
}

TEST_F(store_ranges, a_setting_out_of_range_in_a_short_file_leaves_the_unread_ones_alone) {
    // Five positions: the hour format is out of range, the alarm sound is read, the rest keep
    // what they hold.
    dalvo::settings_record stored;
    stored.clocks = {"UTC"};
    stored.format = 7;
    stored.alarmsound = "cat";
    std::string bytes = dalvo::codec::encode_settings(stored);
    auto list = nlohmann::ordered_json::from_cbor(bytes);
    while (list.size() > 5) list.erase(list.size() - 1);
    bytes.clear();
    nlohmann::ordered_json::to_cbor(list, bytes);
    write("settings.dat", bytes);
    persk::bong = "Hourly.";
    persk::appvolume = 0.5;
    ASSERT_TRUE(dalvo::read_settings(folder_));
    EXPECT_EQ(persk::format, 24);
    EXPECT_EQ(persk::alarmsound, "cat");
    EXPECT_EQ(persk::bong, "Hourly.");
    EXPECT_DOUBLE_EQ(persk::appvolume, 0.5);
}

}  // namespace
