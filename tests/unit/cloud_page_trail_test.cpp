// The guard of a list read that follows next pages: a page named twice, or too many pages, ends it.
#include <gtest/gtest.h>

#include <string>

#include "dalvo/cloud/cloud_error.hpp"
#include "dalvo/cloud/page_trail.hpp"

using dalvo::cloud::cloud_error;
using dalvo::cloud::page_trail;

TEST(page_trail, a_page_named_again_ends_the_read_whether_next_or_later) {
    // The last token of each row repeats an earlier one. In the third row A, B, C and D are taken
    // and the second B must throw, which a check against the previous page alone would miss.
    const std::vector<std::vector<std::string>> circles = {{"A", "A"}, {"A", "B", "A"}, {"A", "B", "C", "D", "B"}};
    for (const auto& tokens : circles) {
        page_trail trail("Events");
        for (std::size_t i = 0; i + 1 < tokens.size(); ++i) EXPECT_NO_THROW(trail.next(tokens[i]));
        try {
            trail.next(tokens.back());
            ADD_FAILURE() << "a page named again was taken: " << tokens.back();
        } catch (const cloud_error& failure) {
            EXPECT_NE(std::string(failure.what()).find("Events"), std::string::npos) << failure.what();
        }
    }
}

TEST(page_trail, a_read_ends_after_its_most_pages_even_when_every_page_is_new) {
    // The first page counts though it is never named: with a limit of 3, p2 and p3 pass and p4
    // would be the fourth.
    page_trail small("Events", 3);
    EXPECT_NO_THROW(small.next("p2"));
    EXPECT_NO_THROW(small.next("p3"));
    EXPECT_THROW(small.next("p4"), cloud_error);

    page_trail trail("Events");
    // Starting at 2 makes most_pages - 1 calls, which uses up the default limit exactly.
    for (std::size_t page = 2; page <= page_trail::most_pages; ++page) trail.next("page-" + std::to_string(page));
    EXPECT_THROW(trail.next("one more"), cloud_error);
}

TEST(page_trail, separate_reads_do_not_share_their_pages) {
    page_trail first("Events");
    first.next("A");
    page_trail second("Events");
    EXPECT_NO_THROW(second.next("A"));
}
