/*
 * Checks the platform's time zone functions: the zone and country lists, the current time in a
 * zone, and the way from an instant to a wall clock reading and back. Expected values come from
 * the system clock, from rows worked out by hand and from glibc. Readings are compared either as
 * seconds, through as_utc_seconds, or as text, through the two text_of helpers that share one
 * layout. Tests that depend on the machine's zone change $TZ through scoped_tz; the variable
 * belongs to the whole process, so they must not run beside other threads that read it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include <date/date.h>

#include "platform/timezones.hpp"

namespace tz = platform::tz;

namespace {

// Sets $TZ for one test and puts the old value back.
class scoped_tz {
public:
    // The old value is copied into a string before set runs, because the pointer from getenv may
    // go stale once setenv changes the variable.
    explicit scoped_tz(const std::optional<std::string>& value) {
        if (const char* old = std::getenv("TZ")) saved_ = old;
        set(value);
    }
    // A variable that was not set before is removed again, not left behind as an empty one.
    ~scoped_tz() { set(saved_); }

private:
    // No value and an empty value are different states of $TZ, and the fallback test needs both.
    // This changes the variable only; C library calls that keep their own zone state still need
    // tzset afterwards.
    static void set(const std::optional<std::string>& value) {
        if (value) {
            ::setenv("TZ", value->c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
    }
    // Holds nullopt when $TZ was not set at all.
    std::optional<std::string> saved_;
};

// The clock the readings come from; std::time may read a coarser clock that lags it by a tick.
std::time_t seconds_now() { return std::chrono::system_clock::to_time_t(std::chrono::system_clock::now()); }

// timegm takes the fields as if they were UTC, so taking off the zone's offset east of UTC leaves
// the real instant: 17:30 with an offset of 330 gives 12:00 UTC. With offset 0 the result is just
// a number for the wall clock, good for comparing two readings of one zone. Microseconds are
// dropped.
std::time_t as_utc_seconds(const tz::local_time& t, int offset_minutes) {
    std::tm parts{};
    parts.tm_year = t.year - 1900;
    parts.tm_mon = t.month - 1;
    parts.tm_mday = t.day;
    parts.tm_hour = t.hour;
    parts.tm_min = t.minute;
    parts.tm_sec = t.second;
    return ::timegm(&parts) - offset_minutes * 60;
}

// Monday 0, from the date alone.
int weekday_of(const tz::local_time& t) {
    std::tm parts{};
    parts.tm_year = t.year - 1900;
    parts.tm_mon = t.month - 1;
    parts.tm_mday = t.day;
    parts.tm_hour = 12;
    std::time_t noon = ::timegm(&parts);
    std::tm back{};
    ::gmtime_r(&noon, &back);
    // tm_wday counts from Sunday as 0, so Sunday becomes (0 + 6) % 7 = 6 and Thursday (4 + 6) % 7
    // = 3.
    return (back.tm_wday + 6) % 7;
}

std::chrono::sys_seconds utc(int year, unsigned month, unsigned day, int hour, int minute = 0, int second = 0) {
    using namespace std::chrono;
    // The time of day is added to the day as a duration, so the result is in UTC and $TZ plays no
    // part.
    return date::sys_days{date::year{year} / date::month{month} / date::day{day}} + hours{hour} + minutes{minute} +
           seconds{second};
}

// Weekday and microsecond are not in the text, so tests that care about them check them
// separately. The widths are minimums: year 0 prints as 0000 and year 10000 with all five digits.
std::string text_of(const tz::local_time& t) {
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute,
                  t.second);
    return text;
}

// Gives the same layout as the text of a reading, so failure messages line up.
std::string text_of(std::chrono::sys_seconds instant) { return date::format("%F %T", instant); }

}  // namespace

TEST(timezones, zones_of_a_country_come_in_zone_table_order) {
    EXPECT_EQ(tz::zones_of_country("GB"), std::vector<std::string>{"Europe/London"});
    auto us = tz::zones_of_country("US");
    // Stops the test here if the list is too short, since the next lines index into it.
    ASSERT_GT(us.size(), 20u);
    // New York before Detroit is not alphabetical, so a sorted list would fail here.
    EXPECT_EQ(us[0], "America/New_York");
    EXPECT_EQ(us[1], "America/Detroit");
    // An unknown or empty code gives an empty list, not an exception.
    EXPECT_TRUE(tz::zones_of_country("ZZ").empty());
    EXPECT_TRUE(tz::zones_of_country("").empty());
}

TEST(timezones, country_codes_follow_the_database) {
    auto codes = tz::country_codes();
    ASSERT_GT(codes.size(), 240u);
    EXPECT_EQ(codes[0], "AD");
    for (const auto& code : {"GB", "DE", "US", "JP"}) {
        // Only membership is checked for these four, as their places in the list may shift with
        // the database.
        EXPECT_NE(std::find(codes.begin(), codes.end(), code), codes.end()) << code;
    }
    for (const auto& code : codes) EXPECT_EQ(code.size(), 2u) << code;
}

TEST(timezones, zone_names_are_sorted_real_zones) {
    auto names = tz::zone_names();
    ASSERT_GT(names.size(), 300u);
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    EXPECT_NE(std::find(names.begin(), names.end(), "Europe/London"), names.end());
    // Some systems keep a localtime entry among the zone files that points at the machine's own
    // setting; it must not be offered as a zone.
    EXPECT_EQ(std::find(names.begin(), names.end(), "localtime"), names.end());
    // Ties the list to the check: a name that is offered must also be accepted.
    for (const auto& name : names) EXPECT_TRUE(tz::is_zone(name)) << name;
}

TEST(timezones, only_database_zones_are_zones) {
    struct case_t {
        const char* name;
        bool zone;
    };
    // Link names such as US/Eastern count as zones. Wrong case, a path that climbs out of the
    // folder, and a table such as zone.tab that lies beside the zone files do not.
    for (auto [name, zone] : std::vector<case_t>{{"Europe/London", true},
                                                  {"UTC", true},
                                                  {"America/Argentina/Buenos_Aires", true},
                                                  {"US/Eastern", true},
                                                  {"", false},
                                                  {"Europe/Nowhere", false},
                                                  {"europe/london", false},
                                                  {"localtime", false},
                                                  {"../../../etc/passwd", false},
                                                  {"zone.tab", false}}) {
        EXPECT_EQ(tz::is_zone(name), zone) << name;
    }
}

TEST(timezones, now_in_a_zone_is_the_current_time_there) {
    struct case_t {
        const char* zone;
        int offset_minutes;  // zones without summer time
    };
    for (auto [zone, offset] : std::vector<case_t>{{"UTC", 0}, {"Asia/Kolkata", 330}, {"Asia/Tokyo", 540},
                                                    {"America/Panama", -300}}) {
        // The reading is taken between two looks at the same clock, so once turned back to UTC it
        // must lie between them, ends included. That holds in whole seconds because the fraction
        // is dropped on all sides.
        auto before = seconds_now();
        auto reading = tz::now_in(zone);
        auto after = seconds_now();
        auto at = as_utc_seconds(reading, offset);
        EXPECT_GE(at, before) << zone;
        EXPECT_LE(at, after) << zone;
        EXPECT_EQ(reading.weekday, weekday_of(reading)) << zone;
        EXPECT_GE(reading.microsecond, 0);
        EXPECT_LT(reading.microsecond, 1000000);
    }
    EXPECT_THROW(tz::now_in("Mars/Olympus_Mons"), tz::unknown_zone);
}

TEST(timezones, a_zone_clock_reads_what_now_in_reads) {
    for (const char* zone : {"UTC", "Europe/London", "America/New_York", "Australia/Lord_Howe", "Asia/Kolkata"}) {
        auto read = tz::clock_in(zone);
        for (int reading_number = 0; reading_number < 3; ++reading_number) {  // later readings reuse the offset
            // The clock is read first, so now_in may be level with it or, when a second turns over
            // in between, one ahead, but not behind.
            auto from_clock = read();
            auto from_now_in = tz::now_in(zone);
            auto apart = as_utc_seconds(from_now_in, 0) - as_utc_seconds(from_clock, 0);
            EXPECT_GE(apart, 0) << zone;
            EXPECT_LE(apart, 1) << zone;
            EXPECT_EQ(from_clock.weekday, weekday_of(from_clock)) << zone;
        }
    }
    // Making a clock for an unknown zone must not throw; the error comes with the reading.
    auto unknown = tz::clock_in("Mars/Olympus_Mons");
    EXPECT_THROW(unknown(), tz::unknown_zone);
}

TEST(timezones, the_machine_zone_honours_tz_in_its_usual_forms) {
    struct case_t {
        const char* tz;
        const char* zone;
    };
    // A plain name, a name after a colon and a full path to the zone file all come back as the
    // plain name.
    for (auto [value, zone] : std::vector<case_t>{{"Asia/Tokyo", "Asia/Tokyo"},
                                                   {":Europe/Paris", "Europe/Paris"},
                                                   {"/usr/share/zoneinfo/America/Chicago", "America/Chicago"}}) {
        scoped_tz set(std::string{value});
        EXPECT_EQ(tz::machine_zone(), zone) << value;
    }
}

TEST(timezones, an_unusable_tz_falls_back_to_the_system_setting) {
    std::string system;
    {
        // The inner block ends the unset state before the loop sets its own values; system is
        // declared outside so that it outlives it.
        scoped_tz unset(std::nullopt);
        system = tz::machine_zone();
    }
    EXPECT_TRUE(tz::is_zone(system)) << system;
    // CET-1CEST is a valid rule string for $TZ but names no zone, so it falls back like the
    // others.
    for (const char* value : {"", "Not/AZone", "localtime", "CET-1CEST"}) {
        scoped_tz set(std::string{value});
        EXPECT_EQ(tz::machine_zone(), system) << value;
    }
}

TEST(timezones, the_machine_clock_reads_the_machine_zone) {
    scoped_tz set(std::string{"Asia/Kolkata"});
    auto before = seconds_now();
    auto reading = tz::machine_now();
    auto after = seconds_now();
    // Kolkata keeps +5:30 all year, so 330 is right whatever the date of the run.
    auto at = as_utc_seconds(reading, 330);
    EXPECT_GE(at, before);
    EXPECT_LE(at, after);
}

// Worked out by hand from the zones' rules (and checked against glibc and Python): before its first
// listed change a zone keeps its local mean time; after the last, the rule its file ends with.
TEST(timezones, the_wall_clock_at_an_instant_in_any_year) {
    struct row {
        const char* zone;
        std::chrono::sys_seconds at;
        const char* expected;
    };
    // London's local mean time is 1 minute 15 seconds behind UTC, so 12:00:00 in 1600 reads
    // 11:58:45. New York's is 4:56:02 behind, which takes 03:00:00 on the first day of year 1 back
    // to 22:03:58 the day before, in year 0.
    const std::vector<row> rows = {
        {"Europe/London", utc(1600, 7, 1, 12), "1600-07-01 11:58:45"},
        {"Europe/London", utc(1900, 7, 1, 12), "1900-07-01 12:00:00"},
        {"Europe/London", utc(2061, 7, 28, 20), "2061-07-28 21:00:00"},
        {"Europe/London", utc(2300, 7, 1, 12), "2300-07-01 13:00:00"},
        {"Europe/London", utc(2300, 12, 1, 12), "2300-12-01 12:00:00"},
        {"Europe/London", utc(9999, 7, 1, 12), "9999-07-01 13:00:00"},
        {"Europe/London", utc(9999, 12, 31, 23, 59, 59), "9999-12-31 23:59:59"},
        {"America/New_York", utc(2300, 7, 15, 12), "2300-07-15 08:00:00"},
        {"America/New_York", utc(9999, 12, 31, 12), "9999-12-31 07:00:00"},
        {"Australia/Sydney", utc(2300, 1, 15, 0), "2300-01-15 11:00:00"},
        {"Australia/Sydney", utc(2300, 7, 15, 0), "2300-07-15 10:00:00"},
        {"Australia/Lord_Howe", utc(2300, 1, 15, 0), "2300-01-15 11:00:00"},
        {"Australia/Lord_Howe", utc(2300, 7, 15, 0), "2300-07-15 10:30:00"},
        {"Europe/Dublin", utc(2300, 1, 15, 12), "2300-01-15 12:00:00"},
        {"Europe/Dublin", utc(2300, 7, 15, 12), "2300-07-15 13:00:00"},
        {"Asia/Tokyo", utc(2300, 7, 15, 12), "2300-07-15 21:00:00"},
        {"Asia/Kolkata", utc(9999, 6, 1, 12), "9999-06-01 17:30:00"},
        {"America/Sao_Paulo", utc(2300, 1, 15, 12), "2300-01-15 09:00:00"},
        // Just past the calendar's years either way: the reading is right, and the store refuses it.
        {"Asia/Tokyo", utc(9999, 12, 31, 20), "10000-01-01 05:00:00"},
        {"America/New_York", utc(1, 1, 1, 3), "0000-12-31 22:03:58"},
    };
    for (const row& r : rows) {
        const tz::local_time local = tz::at_instant(r.at, r.zone);
        EXPECT_EQ(text_of(local), r.expected) << r.zone << " at " << text_of(r.at);
        EXPECT_EQ(local.microsecond, 0);
        EXPECT_EQ(local.weekday, weekday_of(local)) << r.zone << " at " << text_of(r.at);
    }
    // A fixed number, so that the weekday does not rest on weekday_of alone.
    EXPECT_EQ(tz::at_instant(utc(2061, 7, 28, 20), "Europe/London").weekday, 3);  // a Thursday
}

TEST(timezones, the_instant_of_a_wall_clock_reading_in_any_year) {
    struct row {
        const char* zone;
        tz::local_time wall;
        std::chrono::sys_seconds expected;
    };
    // Lord Howe moves by half an hour: 02:15 on 2 October 2061 is skipped and gives the change at
    // 15:30 UTC the day before, while 01:45 on 3 April comes twice and the earlier, at +11:00, is
    // 14:45 UTC.
    const std::vector<row> rows = {
        {"Europe/London", {1600, 7, 1, 12, 0}, utc(1600, 7, 1, 12, 1, 15)},
        {"Europe/London", {2061, 7, 28, 21, 0}, utc(2061, 7, 28, 20)},
        {"America/New_York", {9999, 12, 31, 23, 59}, utc(10000, 1, 1, 4, 59)},
        // Skipped readings give the moment the clocks skip; readings that come twice the earlier,
        // in the listed years and in the years of the rule alike.
        {"Europe/London", {2030, 3, 31, 1, 30}, utc(2030, 3, 31, 1)},
        {"Europe/London", {2061, 3, 27, 1, 30}, utc(2061, 3, 27, 1)},
        {"Europe/London", {2030, 10, 27, 1, 30}, utc(2030, 10, 27, 0, 30)},
        {"Europe/London", {2061, 10, 30, 1, 30}, utc(2061, 10, 30, 0, 30)},
        {"Europe/Dublin", {2061, 10, 30, 1, 30}, utc(2061, 10, 30, 0, 30)},
        {"Australia/Lord_Howe", {2061, 10, 2, 2, 15}, utc(2061, 10, 1, 15, 30)},
        {"Australia/Lord_Howe", {2061, 4, 3, 1, 45}, utc(2061, 4, 2, 14, 45)},
        {"Australia/Sydney", {2300, 1, 1, 10, 0}, utc(2299, 12, 31, 23)},
    };
    for (const row& r : rows)
        EXPECT_EQ(text_of(tz::instant_of(r.wall, r.zone)), text_of(r.expected)) << r.zone << " " << text_of(r.wall);
}

// Across the end of the listed changes, every reading leads back to the instant it was read at
// (the earlier one, where the clocks go back).
TEST(timezones, readings_and_instants_agree_across_the_end_of_the_listed_changes) {
    for (const char* zone : {"Europe/London", "America/New_York", "Australia/Sydney", "Australia/Lord_Howe",
                             "Europe/Dublin", "America/Sao_Paulo"}) {
        int mismatches = 0;
        // Half-hour steps land inside Lord Howe's half-hour change as well as the full-hour ones.
        for (auto at = utc(2037, 1, 1, 0); at < utc(2039, 1, 1, 0); at += std::chrono::minutes{30}) {
            const tz::local_time local = tz::at_instant(at, zone);
            const auto back = tz::instant_of(local, zone);
            // When London goes back on 25 October 2037, 01:00 UTC reads 01:00, but so did 00:00
            // UTC. The way back gives 00:00, which counts as right because it is earlier and has
            // the same reading.
            const bool same = back == at || (back < at && text_of(tz::at_instant(back, zone)) == text_of(local));
            // Reports at most three per zone; one is enough to fail the test.
            if (!same && ++mismatches <= 3) ADD_FAILURE() << zone << " at " << text_of(at) << " back " << text_of(back);
        }
    }
}

TEST(timezones, instants_and_readings_beyond_reach_are_refused) {
    EXPECT_THROW(tz::at_instant(utc(2061, 7, 28, 20), "Mars/Olympus_Mons"), tz::unknown_zone);
    EXPECT_THROW(tz::instant_of({2061, 7, 28, 21, 0}, "Mars/Olympus_Mons"), tz::unknown_zone);
    using std::chrono::sys_seconds;
    // The years ±32000 still fit the date library, so these two instants can be built and it is
    // at_instant that must refuse them.
    for (const sys_seconds at : {sys_seconds::max(), sys_seconds::min(), utc(32000, 1, 1, 0), utc(-32000, 1, 1, 0) - std::chrono::seconds{1}})
        EXPECT_THROW(tz::at_instant(at, "Europe/London"), std::out_of_range) << at.time_since_epoch().count();
    // Impossible dates, such as 29 February in 2061, are refused and not rolled over into the next
    // month.
    for (const tz::local_time& wall : std::vector<tz::local_time>{
             {2061, 13, 1, 0, 0}, {2061, 2, 29, 0, 0}, {2061, 0, 1, 0, 0}, {40000, 1, 1, 0, 0}, {-40000, 1, 1, 0, 0}})
        EXPECT_THROW(tz::instant_of(wall, "Europe/London"), std::out_of_range) << text_of(wall);
}

// glibc reads the same files with its own code: every zone, at instants spread over six
// centuries, reads the same.
TEST(timezones, every_zone_reads_as_glibc_reads_it) {
    int mismatches = 0;
    for (const std::string& zone : tz::zone_names()) {
        // The colon marks the value as a zone's file name. scoped_tz changes only the variable and
        // localtime_r need not look at it again, so tzset follows each change, and once more after
        // the loop when the old value is back.
        scoped_tz set(":" + zone);
        ::tzset();
        // A step is 1000 days, one hour and one second, so both the season and the time of day
        // drift: about 220 instants for each zone.
        for (auto at = utc(1800, 1, 1, 0); at < utc(2400, 1, 1, 0); at += std::chrono::seconds{86400 * 1000 + 3601}) {
            const std::time_t seconds = at.time_since_epoch().count();
            std::tm glibc{};
            ::localtime_r(&seconds, &glibc);
            const tz::local_time ours = tz::at_instant(at, zone);
            // std::tm counts years from 1900 and months from 0, local_time from 0 and 1.
            const tz::local_time expected{glibc.tm_year + 1900, glibc.tm_mon + 1, glibc.tm_mday,
                                          glibc.tm_hour,        glibc.tm_min,     glibc.tm_sec};
            if (text_of(ours) != text_of(expected) && ++mismatches <= 10)
                ADD_FAILURE() << zone << " at " << text_of(at) << ": " << text_of(ours) << ", glibc "
                              << text_of(expected);
        }
    }
    ::tzset();
}
