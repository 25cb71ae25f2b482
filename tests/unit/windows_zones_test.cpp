// Windows zone names for IANA zones, as Graph takes them for the starts of Outlook events.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <date/date.h>

#include "platform/timezones.hpp"
#include "platform/windows_zones.hpp"

namespace tz = platform::tz;

// An old name gives the zone it links to. A name that is a zone of its own, or no zone at all,
// comes back unchanged and without an exception.
TEST(windows_zones, links_are_followed_to_their_zone_and_nothing_else_is) {
    EXPECT_EQ(tz::linked_zone("Asia/Calcutta"), "Asia/Kolkata");
    EXPECT_EQ(tz::linked_zone("Europe/Kiev"), "Europe/Kyiv");
    EXPECT_EQ(tz::linked_zone("UTC"), "Etc/UTC");
    EXPECT_EQ(tz::linked_zone("Europe/Madrid"), "Europe/Madrid");
    for (const std::string other : {"No/Such_Zone", "../../../etc/passwd", "", "W. Europe Standard Time"})
        EXPECT_EQ(tz::linked_zone(other), other);
}

TEST(windows_zones, a_machine_zone_finds_the_windows_zone_that_keeps_its_clock) {
    // Old and new spellings, such as Calcutta and Kolkata, must give the same Windows name. A zone
    // without a counterpart gives nullopt, not a near match.
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"Europe/Madrid", "Romance Standard Time"},
        {"Europe/Paris", "Romance Standard Time"},
        {"Europe/Berlin", "W. Europe Standard Time"},
        {"Asia/Kolkata", "India Standard Time"},
        {"Asia/Calcutta", "India Standard Time"},
        {"Europe/Kyiv", "FLE Standard Time"},
        {"Europe/Kiev", "FLE Standard Time"},
        {"America/Toronto", "Eastern Standard Time"},
        {"America/Montreal", "Eastern Standard Time"},
        {"America/New_York", "Eastern Standard Time"},
        {"Etc/UTC", "UTC"},
        {"UTC", "UTC"},
        {"America/Mexico_City", "Central Standard Time (Mexico)"},
        {"Asia/Kamchatka", "Russia Time Zone 11"},
        {"Antarctica/Troll", std::nullopt},
        {"No/Such_Zone", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [zone, windows] : cases) EXPECT_EQ(tz::windows_name_of_zone(zone), windows) << zone;
}

// Each row names a real zone and a Windows zone whose own zone keeps the same clock, at every
// half month of the years around now: a row that sent another clock would move the event.
TEST(windows_zones, every_zone_keeps_the_clock_of_its_windows_zone) {
    using namespace std::chrono;
    // An empty table would let the loop pass without checking anything.
    ASSERT_GT(tz::zones_with_windows_names().size(), 400u);
    std::vector<std::string> apart;
    for (const auto& [zone, windows] : tz::zones_with_windows_names()) {
        ASSERT_TRUE(tz::is_zone(zone)) << zone;
        const std::optional<std::string> main_zone = tz::zone_of_windows_name(windows);
        // Must stop the test, as main_zone is dereferenced below.
        ASSERT_TRUE(main_zone) << windows;
        EXPECT_TRUE(tz::windows_name_of_zone(zone)) << zone;
        bool same = true;
        // Looks at 96 instants per zone and leaves the year and month loops at the first
        // difference.
        for (int year = 2025; year <= 2028 && same; ++year)
            for (unsigned month = 1; month <= 12 && same; ++month)
                for (unsigned day : {1u, 16u}) {
                    const sys_seconds at = date::sys_days{date::year{year} / month / day};
                    const tz::local_time here = tz::at_instant(at, zone);
                    const tz::local_time there = tz::at_instant(at, *main_zone);
                    // The day is compared too: at midnight UTC, zones at +14:00 and -10:00 both
                    // read 14:00, a day apart. Keeping the old value of same stops the 16th from
                    // hiding a difference found on the 1st.
                    same = same && std::tie(here.day, here.hour, here.minute) ==
                                       std::tie(there.day, there.hour, there.minute);
                }
        if (!same) apart.push_back(zone + " and " + windows + " (" + *main_zone + ")");
    }
    // Comparing the whole list makes one failure show all the pairs that differ.
    EXPECT_EQ(apart, std::vector<std::string>{});
}
