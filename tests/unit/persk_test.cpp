/*
 * Checks the tables, fixed lists and starting values of the persk globals, and what initialise()
 * fills in. The repetition texts and their steps are two parallel lists joined only by position,
 * so several tests compare them entry by entry. The tests work on the process-wide globals
 * themselves: one reads them as they stood at the start, and a test that changes one puts a fresh
 * value back. The last two tests call initialise(), which leaves the country list and the sign-in
 * addresses set afterwards.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <type_traits>

#include "persk/fake_event.hpp"
#include "persk/persk.hpp"
#include "platform/timezones.hpp"

// A position in one list selects the entry in the other, so the sizes must agree. 91 is one
// "Never.", 3 choices in minutes, 23 in hours, 30 in days, 24 in months and 10 in years.
TEST(persk, repetition_choices_line_up) {
    ASSERT_EQ(persk::slist.size(), 91u);
    ASSERT_EQ(persk::tlist.size(), 91u);
}

// Looks at both ends of each unit's range, where a missing or doubled entry would shift all that
// follows. at() throws on a position past the end instead of reading beyond the list.
TEST(persk, repetition_choices_sit_at_their_positions) {
    struct case_t {
        std::size_t position;
        const char* text;
        // Five numbers in the order years, months, days, hours, minutes.
        persk::repeat_steps steps;
    };
    // Each range starts right after the one before: hours end at 3 + 23 = 26, days at 26 + 30 =
    // 56, months at 56 + 24 = 80, years at 80 + 10 = 90. The wording turns from "This day" to
    // "This date" at position 82.
    for (const auto& [position, text, steps] : std::vector<case_t>{
             {0, "Never.", {0, 0, 0, 0, 0}},
             {1, "Every 15 minutes.", {0, 0, 0, 0, 15}},
             {2, "Every 30 minutes.", {0, 0, 0, 0, 30}},
             {3, "Every 45 minutes.", {0, 0, 0, 0, 45}},
             {4, "Every hour.", {0, 0, 0, 1, 0}},
             {5, "Every 2 hours.", {0, 0, 0, 2, 0}},
             {26, "Every 23 hours.", {0, 0, 0, 23, 0}},
             {27, "Every day.", {0, 0, 1, 0, 0}},
             {28, "Every 2 days.", {0, 0, 2, 0, 0}},
             {56, "Every 30 days.", {0, 0, 30, 0, 0}},
             {57, "This day every month.", {0, 1, 0, 0, 0}},
             {58, "This day every 2 months.", {0, 2, 0, 0, 0}},
             {80, "This day every 24 months.", {0, 24, 0, 0, 0}},
             {81, "This day every year.", {1, 0, 0, 0, 0}},
             {82, "This date every 2 years.", {2, 0, 0, 0, 0}},
             {90, "This date every 10 years.", {10, 0, 0, 0, 0}},
         }) {
        EXPECT_EQ(persk::slist.at(position), text) << position;
        EXPECT_EQ(persk::tlist.at(position), steps) << position;
    }
}

TEST(persk, every_numbered_choice_says_its_step) {
    // Each numbered text names the one non-zero step of its entry, in the unit of its range.
    for (std::size_t i = 0; i < persk::slist.size(); ++i) {
        // Unchecked indexing: it relies on both lists having the same length, as the first test
        // asserts.
        const auto& steps = persk::tlist[i];
        // amount keeps the last non-zero step, which is the only one when nonzero is 1.
        int nonzero = 0, amount = 0;
        for (int step : steps) {
            if (step != 0) {
                ++nonzero;
                amount = step;
            }
        }
        EXPECT_EQ(nonzero, i == 0 ? 0 : 1) << persk::slist[i];
        // A step of 1 is written without a numeral, as in "Every hour.", so only 2 and above are
        // searched for.
        if (amount >= 2) {
            // The spaces on both sides make the number match whole: " 2 " is found in "Every 2
            // days." but not in "Every 12 hours." or "Every 20 days.".
            EXPECT_NE(persk::slist[i].find(" " + std::to_string(amount) + " "), std::string::npos) << persk::slist[i];
        }
    }
}

// Vectors compare by order as well as content, so moving an entry fails here just as a changed
// spelling does.
TEST(persk, fixed_lists_word_for_word) {
    // A new version number has to be entered here too.
    EXPECT_EQ(persk::version, "3.2.2");
    EXPECT_EQ(persk::screens, (std::vector<std::string>{"Main Screen.", "Clock.", "Calendar.", "Events.", "Settings."}));
    EXPECT_EQ(persk::sounds, (std::vector<std::string>{"big ben", "bird", "bong", "cat", "coocoo", "cuckoo clock",
                                                       "default", "dog", "doorbell", "grandfather clock", "rooster",
                                                       "wolf"}));
    EXPECT_EQ(persk::days,
              (std::vector<std::string>{"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"}));
    EXPECT_EQ(persk::months, (std::vector<std::string>{"January", "February", "March", "April", "May", "June", "July",
                                                       "August", "September", "October", "November", "December"}));
    EXPECT_EQ(persk::microsoft_scopes,
              (std::vector<std::string>{"Calendars.Read", "Calendars.Read.Shared", "Calendars.ReadWrite",
                                        "Calendars.ReadWrite.Shared", "Contacts.Read", "Mail.Send", "User.Read",
                                        "email", "offline_access", "openid", "profile"}));
    EXPECT_EQ(persk::google_scopes, (std::vector<std::string>{
                                        "https://www.googleapis.com/auth/calendar",
                                        "https://www.googleapis.com/auth/calendar.events",
                                        "https://www.googleapis.com/auth/calendar.events.readonly",
                                        "https://www.googleapis.com/auth/calendar.readonly",
                                        "https://www.googleapis.com/auth/calendar.settings.readonly",
                                    }));
}

// Must see the globals untouched: an earlier test in the same process that left one altered would
// make this fail. The types are checked while compiling, the values while running.
TEST(persk, initial_values_and_their_kinds) {
    static_assert(std::is_same_v<decltype(persk::appvolume), double>);
    static_assert(std::is_same_v<decltype(persk::format), std::atomic<int>>);  // the sync thread reads it
    static_assert(std::is_same_v<decltype(persk::show_seconds), bool>);
    static_assert(std::is_same_v<decltype(persk::event_notify), std::atomic<bool>>);
    static_assert(std::is_same_v<decltype(persk::last_reminder), int>);
    static_assert(std::is_same_v<decltype(persk::bong), std::string>);

    EXPECT_EQ(persk::portable, 0);
    EXPECT_TRUE(persk::clocks.empty());
    EXPECT_TRUE(persk::events.empty());
    EXPECT_EQ(persk::handle, nullptr);
    EXPECT_EQ(persk::main_clock, std::nullopt);
    EXPECT_EQ(persk::refresh, 0);
    EXPECT_TRUE(persk::alarms.empty());
    EXPECT_TRUE(persk::notes.empty());
    EXPECT_EQ(persk::google_code, nullptr);
    EXPECT_EQ(persk::microsoft_code, nullptr);
    EXPECT_EQ(persk::calendars.google, (std::pair<std::string, std::vector<std::string>>{"google", {}}));
    EXPECT_EQ(persk::calendars.outlook, (std::pair<std::string, std::vector<std::string>>{"outlook", {}}));
    EXPECT_TRUE(persk::event_notify);
    EXPECT_EQ(persk::timer, persk::stopwatch_state{});
    EXPECT_EQ(persk::timer.start, std::nullopt);
    EXPECT_EQ(persk::ah, 0);
    EXPECT_EQ(persk::alarmsound, "default");
    EXPECT_EQ(persk::last_notify, 0);
    EXPECT_TRUE(persk::cnames.empty());
    EXPECT_TRUE(persk::show_seconds);
    EXPECT_EQ(persk::bong, "Never.");
    EXPECT_EQ(persk::bongsound, "big ben");
    EXPECT_DOUBLE_EQ(persk::appvolume, 1.0);
    EXPECT_EQ(persk::format, 24);
    EXPECT_EQ(persk::event_stage, 0);
    // Eleven slots, each holding the int 0; the next test puts back the same contents after its
    // change.
    EXPECT_EQ(persk::event_temp, std::vector<persk::wizard_slot>(11, persk::wizard_slot{0}));
    EXPECT_EQ(persk::which, std::nullopt);
    EXPECT_EQ(persk::last_reminder, -1);
    EXPECT_TRUE(persk::categories.empty());
    EXPECT_EQ(persk::CLIENT_CONFIG, nullptr);
    EXPECT_EQ(persk::gao, nullptr);
    EXPECT_EQ(persk::sync_time, 0);
    EXPECT_EQ(persk::lms, std::nullopt);
    EXPECT_EQ(persk::mao, nullptr);
    EXPECT_EQ(persk::status, std::nullopt);
}

// Changes one element and looks at its neighbours, which would change too if they shared storage.
TEST(persk, every_list_of_the_initial_values_is_an_object_of_its_own) {
    persk::calendars.google.second.push_back("primary");
    EXPECT_TRUE(persk::calendars.outlook.second.empty());
    // Drops the pushed "primary" so that later tests do not meet it.
    persk::calendars = persk::calendar_choice{};

    std::get<int>(persk::event_temp[0]) = 7;
    // Starts at 1 because slot 0 is the one just changed.
    for (std::size_t i = 1; i < persk::event_temp.size(); ++i) EXPECT_EQ(persk::event_temp[i], persk::wizard_slot{0});
    persk::event_temp.assign(11, persk::wizard_slot{0});

    // tlist is fixed, so a change is made on a copy: entries are values, not shared rows.
    auto steps = persk::tlist;
    // Row 27 is "Every day." and index 2 its days. After the write, row 28 must still say 2 days,
    // and the original row 27 must still say 1.
    steps[27][2] = 99;
    EXPECT_EQ(steps[28][2], 2);
    EXPECT_EQ(persk::tlist[27][2], 1);
}

// The list is compared with the platform's own, so the expected codes are not repeated here. The
// size is asserted first because front() on an empty list is undefined.
TEST(persk, countries_are_the_codes_of_the_time_zone_database_in_its_order) {
    persk::initialise();
    EXPECT_EQ(persk::countries, platform::tz::country_codes());
    ASSERT_GT(persk::countries.size(), 240u);
    EXPECT_EQ(persk::countries.front(), "AD");
}

// initialise() reads the variable anew at each call, so the second site replaces the first. A site
// with or without a final slash must give exactly one slash before the page name. The checks do
// not end the test when they fail, so the variable is still removed at the end.
TEST(persk, sign_in_pages_lie_on_the_site_of_the_settings) {
    ::setenv("MERIVANE_SITE", "https://maker.example/app", 1);
    persk::initialise();
    EXPECT_EQ(persk::google_url, "https://maker.example/app/google_auth.php");
    EXPECT_EQ(persk::microsoft_url, "https://maker.example/app/microsoft_calendar.php");

    ::setenv("MERIVANE_SITE", "https://maker.example/", 1);
    persk::initialise();
    EXPECT_EQ(persk::google_url, "https://maker.example/google_auth.php");
    ::unsetenv("MERIVANE_SITE");
}
