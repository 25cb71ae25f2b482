// The race check of ThreadSanitizer runs can fail for a race of our own: a value written by a
// GLib timeout callback of ours and by another thread of ours is reported with the suppressions
// the test session uses, although GLib's and the toolkit's frames lie under the callback; and
// nothing of the libraries' own is reported on the way.
#include <gtest/gtest.h>

#include "unit/support/child_program.hpp"
#include "unit/support/temp_folder.hpp"

namespace {

TEST(race_check, reports_a_race_in_our_own_glib_timeout_callback) {
#ifndef __SANITIZE_THREAD__
    GTEST_SKIP() << "races are looked for in ThreadSanitizer builds only";
#else
    test_support::temp_folder folder;
    const auto end = test_support::run_child({PLANTED_RACE_PROGRAM}, folder.path(""), {});
    ASSERT_TRUE(end.started);
    ASSERT_FALSE(end.timed_out) << end.output;
    EXPECT_TRUE(end.exited) << end.output;
    EXPECT_NE(end.status, 0) << end.output;
    EXPECT_NE(end.output.find("WARNING: ThreadSanitizer: data race"), std::string::npos) << end.output;
    // Our callback's write, with GLib's dispatch under it, and the other thread's.
    EXPECT_NE(end.output.find("planted_race_write"), std::string::npos) << end.output;
    EXPECT_NE(end.output.find("on_planted_timeout"), std::string::npos) << end.output;
    EXPECT_NE(end.output.find("libglib-2.0.so"), std::string::npos) << end.output;
    EXPECT_NE(end.output.find("shared_value"), std::string::npos) << end.output;
    // And it is the only report: the toolkit's start and run are covered by the suppressions.
    EXPECT_NE(end.output.find("ThreadSanitizer: reported 1 warnings"), std::string::npos) << end.output;
#endif
}

}  // namespace
