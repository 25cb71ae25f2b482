/*
 * Checks that the lookups from country code to name and back undo each other, first for a few
 * chosen countries and then for each code the time zone database lists, and that an inexact code
 * or name finds nothing.
 */
#include <gtest/gtest.h>

#include "platform/countries.hpp"
#include "platform/timezones.hpp"

namespace countries = platform::countries;

TEST(countries, names_and_codes_of_real_countries) {
    struct case_t {
        const char* code;
        const char* name;
    };
    for (auto [code, name] : std::vector<case_t>{{"DE", "Germany"},
                                                  {"GB", "United Kingdom"},
                                                  {"CI", "Côte d'Ivoire"},
                                                  {"TW", "Taiwan, Province of China"}}) {
        EXPECT_EQ(countries::name_of(code), name) << code;
        EXPECT_EQ(countries::code_of(name), code) << name;
    }
}

TEST(countries, unknown_codes_and_names_have_no_match) {
    // A lookup that ignored case or cut a code to two letters would find Germany for "de" or
    // "DEU".
    for (const char* code : {"ZZ", "", "de", "DEU"}) EXPECT_EQ(countries::name_of(code), std::nullopt) << code;
    for (const char* name : {"Atlantis", "", "germany", "Federal Republic of Germany"}) {
        EXPECT_EQ(countries::code_of(name), std::nullopt) << name;
    }
}

TEST(countries, every_country_of_the_time_zone_database_has_a_name_that_leads_back) {
    for (const auto& code : platform::tz::country_codes()) {
        auto name = countries::name_of(code);
        // An empty name must stop here, since the next line dereferences it.
        ASSERT_TRUE(name) << code;
        EXPECT_EQ(countries::code_of(*name), code) << *name;
    }
}
