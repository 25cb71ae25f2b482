/*
 * Checks which addresses open_in_browser accepts and what it hands to the opener program.
 * MERIVANE_OPENER names a shell script written by the fixture, which records its argument count
 * and arguments in a file. The tests call open_in_browser and then compare that file's text, or
 * check that it never appeared.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/browser.hpp"
#include "platform/paths.hpp"
#include "unit/support/temp_folder.hpp"
#include "unit/support/wait.hpp"

namespace {

// Points the browser opener at a script that writes down the arguments it was given.
class browser : public ::testing::Test {
protected:
    void SetUp() override {
        record = folder.path("opened");
        opener = folder.path("opener");
        // The first line recorded is the argument count, so an address split at its space would
        // give 2 instead of 1. Writing to a .part file and renaming it means that once the record
        // exists, it is complete.
        std::ofstream(opener) << "#!/bin/sh\n"
                                 "printf '%s\\n' \"$#\" \"$@\" > \"" << record << ".part\"\n"
                                 "mv \"" << record << ".part\" \"" << record << "\"\n";
        std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
        ::setenv("MERIVANE_OPENER", opener.c_str(), 1);
    }
    void TearDown() override { ::unsetenv("MERIVANE_OPENER"); }

    std::string opened() {
        // The script runs as a process of its own, so its record is waited for. On a timeout the
        // returned words fail the comparison readably.
        if (!test_support::wait_until([&] { return std::filesystem::exists(record); })) return "(nothing opened)";
        return platform::paths::read_file(record);
    }

    test_support::temp_folder folder;
    std::string record, opener;
};

}  // namespace

TEST_F(browser, an_address_reaches_the_opener_as_one_untouched_argument) {
    // Space, quotes, $( ) and backquotes would each be changed or acted on if a shell read the
    // address.
    std::string address = "https://example.com/sign in?code=a&b='c';$(touch x) `y`";
    ASSERT_TRUE(platform::open_in_browser(address));
    EXPECT_EQ(opened(), "1\n" + address + "\n");
}

TEST_F(browser, plain_http_and_any_letter_case_of_the_scheme_are_accepted) {
    ASSERT_TRUE(platform::open_in_browser("HTTP://Example.com/"));
    EXPECT_EQ(opened(), "1\nHTTP://Example.com/\n");
}

TEST_F(browser, other_schemes_are_refused) {
    for (const char* address : {"file:///etc/passwd", "javascript:alert(1)", "ftp://example.com/", "mailto:a@b.c",
                                "-https://example.com", " https://example.com", "https:/example.com", "https://",
                                "httpsx://example.com", ""}) {
        EXPECT_FALSE(platform::open_in_browser(address)) << address;
    }
    EXPECT_FALSE(std::filesystem::exists(record));
}

TEST_F(browser, a_missing_opener_is_reported) {
    ::setenv("MERIVANE_OPENER", folder.path("no-such-opener").c_str(), 1);
    EXPECT_FALSE(platform::open_in_browser("https://example.com/"));
}
