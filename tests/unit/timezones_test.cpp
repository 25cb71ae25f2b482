#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "platform/timezones.hpp"

namespace tz = platform::tz;

namespace {

// Sets $TZ for one test and puts the old value back.
class scoped_tz {
public:
    explicit scoped_tz(const std::optional<std::string>& value) {
        if (const char* old = std::getenv("TZ")) saved_ = old;
        set(value);
    }
    ~scoped_tz() { set(saved_); }

private:
    static void set(const std::optional<std::string>& value) {
        if (value) {
            ::setenv("TZ", value->c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
    }
    std::optional<std::string> saved_;
};

// The clock the readings come from; std::time may read a coarser clock that lags it by a tick.
std::time_t seconds_now() { return std::chrono::system_clock::to_time_t(std::chrono::system_clock::now()); }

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
    return (back.tm_wday + 6) % 7;
}

}  // namespace

TEST(timezones, zones_of_a_country_come_in_zone_table_order) {
    EXPECT_EQ(tz::zones_of_country("GB"), std::vector<std::string>{"Europe/London"});
    auto us = tz::zones_of_country("US");
    ASSERT_GT(us.size(), 20u);
    EXPECT_EQ(us[0], "America/New_York");
    EXPECT_EQ(us[1], "America/Detroit");
    EXPECT_TRUE(tz::zones_of_country("ZZ").empty());
    EXPECT_TRUE(tz::zones_of_country("").empty());
}

TEST(timezones, country_codes_follow_the_database) {
    auto codes = tz::country_codes();
    ASSERT_GT(codes.size(), 240u);
    EXPECT_EQ(codes[0], "AD");
    for (const auto& code : {"GB", "DE", "US", "JP"}) {
        EXPECT_NE(std::find(codes.begin(), codes.end(), code), codes.end()) << code;
    }
    for (const auto& code : codes) EXPECT_EQ(code.size(), 2u) << code;
}

TEST(timezones, zone_names_are_sorted_real_zones) {
    auto names = tz::zone_names();
    ASSERT_GT(names.size(), 300u);
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    EXPECT_NE(std::find(names.begin(), names.end(), "Europe/London"), names.end());
    EXPECT_EQ(std::find(names.begin(), names.end(), "localtime"), names.end());
    for (const auto& name : names) EXPECT_TRUE(tz::is_zone(name)) << name;
}

TEST(timezones, only_database_zones_are_zones) {
    struct case_t {
        const char* name;
        bool zone;
    };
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
            auto from_clock = read();
            auto from_now_in = tz::now_in(zone);
            auto apart = as_utc_seconds(from_now_in, 0) - as_utc_seconds(from_clock, 0);
            EXPECT_GE(apart, 0) << zone;
            EXPECT_LE(apart, 1) << zone;
            EXPECT_EQ(from_clock.weekday, weekday_of(from_clock)) << zone;
        }
    }
    auto unknown = tz::clock_in("Mars/Olympus_Mons");
    EXPECT_THROW(unknown(), tz::unknown_zone);
}

TEST(timezones, the_machine_zone_honours_tz_in_its_usual_forms) {
    struct case_t {
        const char* tz;
        const char* zone;
    };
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
        scoped_tz unset(std::nullopt);
        system = tz::machine_zone();
    }
    EXPECT_TRUE(tz::is_zone(system)) << system;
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
    auto at = as_utc_seconds(reading, 330);
    EXPECT_GE(at, before);
    EXPECT_LE(at, after);
}
