// The rule a zone file ends with: reading it from the file, and the periods it gives.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <date/date.h>

#include "platform/zone_file.hpp"
#include "platform/zone_rule.hpp"
#include "unit/support/temp_folder.hpp"

namespace tz = platform::tz;
using std::chrono::hours;
using std::chrono::minutes;
using std::chrono::seconds;
using std::chrono::sys_seconds;

namespace {

sys_seconds utc(int year, unsigned month, unsigned day, int hour, int minute = 0) {
    return date::sys_days{date::year{year} / date::month{month} / date::day{day}} + hours{hour} + minutes{minute};
}

const std::string zoneinfo = "/usr/share/zoneinfo/";

}  // namespace

TEST(zone_rule, reads_the_forms_zone_files_use_and_refuses_others) {
    for (const char* text : {"GMT0BST,M3.5.0/1,M10.5.0", "IST-1GMT0,M10.5.0,M3.5.0/1", "JST-9", "UTC0", "<-03>3",
                             "<+1030>-10:30<+11>-11,M10.1.0,M4.1.0", "<-03>3<-02>,M3.5.0/-2,M10.5.0/-1",
                             "EST5EDT,0/0,J365/25", "<+0330>-3:30<+0430>,J79/24,J263/24", "AEST-10AEDT,M10.1.0,M4.1.0/3",
                             "<-0330>+3:30:15", "ABC-24"})
        EXPECT_TRUE(tz::zone_rule::parse(text)) << text;
    for (const char* text : {"", "GMT", "AB0", "<AB>0", "<+01", "<+0 1>-1", "GMT25", "GMT0:60", "GMT0BST",
                             "GMT0BST1", "GMT0BST,M3.5.0", "GMT0BST,M13.1.0,M10.5.0", "GMT0BST,M3.6.0,M10.5.0",
                             "GMT0BST,M3.0.0,M10.5.0", "GMT0BST,M3.5.7,M10.5.0", "GMT0BST,J0,J100", "GMT0BST,J366,J100",
                             "GMT0BST,366,100", "GMT0BST,M3.5.0/168,M10.5.0", "GMT0BST,M3.5.0,M10.5.0x",
                             "GMT0BST,M3.5.0/,M10.5.0", "GMT0 BST,M3.5.0,M10.5.0", "GMT0\n"})
        EXPECT_FALSE(tz::zone_rule::parse(text)) << text;
}

TEST(zone_rule, gives_the_period_around_an_instant) {
    // Changeovers worked out by hand: London's summer time from the last Sunday of March at 01:00
    // UTC; Sydney's from the first Sunday of October at 02:00 standard time to the first Sunday of
    // April at 03:00 summer time; Dublin's standard time is summer time, and its winter the
    // exception; Nuuk's changes at negative hours of the Sunday; Tehran's old rule at hour 24 of a
    // day counted without (J) and with the leap day.
    struct row {
        const char* rule;
        sys_seconds at;
        sys_seconds begin, end;
        seconds offset;
    };
    const std::vector<row> rows = {
        {"GMT0BST,M3.5.0/1,M10.5.0", utc(2061, 7, 28, 20), utc(2061, 3, 27, 1), utc(2061, 10, 30, 1), hours{1}},
        {"GMT0BST,M3.5.0/1,M10.5.0", utc(2061, 12, 25, 12), utc(2061, 10, 30, 1), utc(2062, 3, 26, 1), hours{0}},
        // The changes themselves: the later period holds its first second.
        {"GMT0BST,M3.5.0/1,M10.5.0", utc(2061, 3, 27, 1), utc(2061, 3, 27, 1), utc(2061, 10, 30, 1), hours{1}},
        {"GMT0BST,M3.5.0/1,M10.5.0", utc(2061, 3, 27, 1) - seconds{1}, utc(2060, 10, 31, 1), utc(2061, 3, 27, 1),
         hours{0}},
        {"AEST-10AEDT,M10.1.0,M4.1.0/3", utc(2061, 1, 15, 0), utc(2060, 10, 2, 16), utc(2061, 4, 2, 16), hours{11}},
        {"AEST-10AEDT,M10.1.0,M4.1.0/3", utc(2061, 7, 15, 0), utc(2061, 4, 2, 16), utc(2061, 10, 1, 16), hours{10}},
        {"<+1030>-10:30<+11>-11,M10.1.0,M4.1.0", utc(2061, 1, 15, 0), utc(2060, 10, 2, 15, 30), utc(2061, 4, 2, 15),
         hours{11}},
        {"<+1030>-10:30<+11>-11,M10.1.0,M4.1.0", utc(2061, 7, 15, 0), utc(2061, 4, 2, 15), utc(2061, 10, 1, 15, 30),
         hours{10} + minutes{30}},
        {"IST-1GMT0,M10.5.0,M3.5.0/1", utc(2061, 1, 15, 12), utc(2060, 10, 31, 1), utc(2061, 3, 27, 1), hours{0}},
        {"IST-1GMT0,M10.5.0,M3.5.0/1", utc(2061, 7, 15, 12), utc(2061, 3, 27, 1), utc(2061, 10, 30, 1), hours{1}},
        {"<-03>3<-02>,M3.5.0/-2,M10.5.0/-1", utc(2061, 7, 1, 0), utc(2061, 3, 27, 1), utc(2061, 10, 30, 1),
         hours{-2}},
        {"<+0330>-3:30<+0430>,J79/24,J263/24", utc(2060, 6, 1, 0), utc(2060, 3, 20, 20, 30),
         utc(2060, 9, 20, 19, 30), hours{4} + minutes{30}},
        {"<+0330>-3:30<+0430>,79/24,263/24", utc(2061, 6, 1, 0), utc(2061, 3, 21, 20, 30), utc(2061, 9, 21, 19, 30),
         hours{4} + minutes{30}},
        {"<+0330>-3:30<+0430>,79/24,263/24", utc(2060, 6, 1, 0), utc(2060, 3, 20, 20, 30), utc(2060, 9, 20, 19, 30),
         hours{4} + minutes{30}},
        // Summer time that ends as the next begins lasts all year.
        {"EST5EDT,0/0,J365/25", utc(2061, 6, 1, 0), utc(2061, 1, 1, 5), utc(2062, 1, 1, 5), hours{-4}},
        {"EST5EDT,0/0,J365/25", utc(2061, 1, 1, 5), utc(2061, 1, 1, 5), utc(2062, 1, 1, 5), hours{-4}},
        // The far years.
        {"GMT0BST,M3.5.0/1,M10.5.0", utc(9999, 7, 1, 12), utc(9999, 3, 28, 1), utc(9999, 10, 31, 1), hours{1}},
        {"GMT0BST,M3.5.0/1,M10.5.0", utc(1, 7, 1, 12), utc(1, 3, 25, 1), utc(1, 10, 28, 1), hours{1}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(std::string(r.rule) + " at " + date::format("%F %T", r.at));
        const auto rule = tz::zone_rule::parse(r.rule);
        ASSERT_TRUE(rule);
        const tz::zone_period period = rule->period_at(r.at);
        EXPECT_EQ(date::format("%F %T", period.begin), date::format("%F %T", r.begin));
        EXPECT_EQ(date::format("%F %T", period.end), date::format("%F %T", r.end));
        EXPECT_EQ(period.offset, r.offset);
    }
}

TEST(zone_rule, without_summer_time_one_period_holds_for_all_time) {
    for (const auto& [text, offset] : std::vector<std::pair<const char*, seconds>>{
             {"JST-9", hours{9}}, {"<-03>3", hours{-3}}, {"UTC0", hours{0}}, {"<-0330>+3:30:15", -(hours{3} + minutes{30} + seconds{15})}}) {
        const auto rule = tz::zone_rule::parse(text);
        ASSERT_TRUE(rule) << text;
        for (const sys_seconds at : {utc(1, 1, 1, 0), utc(2061, 7, 28, 20), utc(9999, 12, 31, 23)}) {
            const tz::zone_period period = rule->period_at(at);
            EXPECT_EQ(period.offset, offset) << text;
            EXPECT_LE(period.begin, at) << text;
            EXPECT_GT(period.end, at) << text;
        }
    }
}

TEST(zone_file, the_rule_at_the_end_of_the_system_files) {
    // As the zone database gives them; a system with other data would show here first.
    for (const auto& [zone, rule] : std::vector<std::pair<const char*, const char*>>{
             {"Europe/London", "GMT0BST,M3.5.0/1,M10.5.0"},
             {"Europe/Dublin", "IST-1GMT0,M10.5.0,M3.5.0/1"},
             {"America/New_York", "EST5EDT,M3.2.0,M11.1.0"},
             {"Australia/Lord_Howe", "<+1030>-10:30<+11>-11,M10.1.0,M4.1.0"},
             {"Asia/Tokyo", "JST-9"},
             {"UTC", "UTC0"}}) {
        EXPECT_EQ(tz::zone_file_rule(zoneinfo + zone), rule) << zone;
    }
}

TEST(zone_file, files_that_are_not_zone_files_of_version_2_give_no_rule) {
    test_support::temp_folder folder;
    std::ifstream in(zoneinfo + "Europe/London", std::ios::binary);
    const std::string london{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_GT(london.size(), 100u);
    std::string version_1 = london;
    version_1[4] = '\0';
    std::string no_closing_newline = london;
    no_closing_newline.pop_back();
    // A second header whose counts run past the end of the file.
    std::string counts_too_large = london;
    counts_too_large.replace(counts_too_large.find("TZif", 4) + 32, 4, "\x7f\xff\xff\xff");
    const std::vector<std::pair<const char*, std::string>> files = {
        {"empty", ""},
        {"text", "GMT0BST,M3.5.0/1,M10.5.0\n"},
        {"version 1", version_1},
        {"cut short", london.substr(0, london.size() / 2)},
        {"no closing newline", no_closing_newline},
        {"counts too large", counts_too_large},
    };
    for (const auto& [name, bytes] : files) {
        const auto path = folder.path(name);
        std::ofstream(path, std::ios::binary) << bytes;
        EXPECT_EQ(tz::zone_file_rule(path), std::nullopt) << name;
    }
    EXPECT_EQ(tz::zone_file_rule(folder.path("missing")), std::nullopt);
    EXPECT_EQ(tz::zone_file_rule(zoneinfo + "zone.tab"), std::nullopt);
    // The same bytes whole give the rule, so each fault above is what refused it.
    const auto whole = folder.path("whole");
    std::ofstream(whole, std::ios::binary) << london;
    EXPECT_EQ(tz::zone_file_rule(whole), "GMT0BST,M3.5.0/1,M10.5.0");
}
