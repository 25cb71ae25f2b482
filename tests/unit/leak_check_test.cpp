// The leak check of sanitizer runs can fail for a leak of our own: a block lost by a handler that
// the event loop calls from a GLib idle callback (the toolkit's and GLib's frames lie under it) is
// reported with the suppressions the test session uses, and nothing of the libraries' own is.
#include <gtest/gtest.h>

#include "unit/support/child_program.hpp"
#include "unit/support/temp_folder.hpp"

namespace {

TEST(leak_check, reports_a_leak_of_a_handler_called_from_a_glib_idle_callback) {
#ifndef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "leaks are looked for in AddressSanitizer builds only";
#else
    test_support::temp_folder folder;
    const auto end = test_support::run_child({PLANTED_LEAK_PROGRAM}, folder.path(""), {});
    ASSERT_TRUE(end.started);
    ASSERT_FALSE(end.timed_out) << end.output;
    EXPECT_TRUE(end.exited) << end.output;
    EXPECT_NE(end.status, 0) << end.output;
    EXPECT_NE(end.output.find("ERROR: LeakSanitizer: detected memory leaks"), std::string::npos) << end.output;
    // The planted block, with the handler and GLib's dispatch on its stack.
    EXPECT_NE(end.output.find("Direct leak of 4242 byte(s) in 1 object(s)"), std::string::npos) << end.output;
    EXPECT_NE(end.output.find("planted_leak_handler"), std::string::npos) << end.output;
    EXPECT_NE(end.output.find("libglib-2.0.so"), std::string::npos) << end.output;
    // And it is the only leak: the toolkit's start and run are covered by the suppressions.
    EXPECT_NE(end.output.find("SUMMARY: AddressSanitizer: 4242 byte(s) leaked in 1 allocation(s)."),
              std::string::npos)
        << end.output;
#endif
}

}  // namespace
