/*
 * Checks the two ways the shared store is put in order: dalvo::sort_events orders by start alone,
 * while dalvo::cleanup orders by start and title and drops exact duplicates. Each test fills
 * persk::events, calls one of them and reads the order back through titles. Both refuse a store
 * holding an impossible date and leave it untouched. The small helpers slice and get_cat are
 * covered at the end.
 */
#include <gtest/gtest.h>

#include "dalvo/ordering.hpp"
#include "persk/persk.hpp"
#include "store_support.hpp"

using store_test::record;

namespace {

std::vector<std::string> titles() {
    std::vector<std::string> result;
    for (const auto& r : persk::events) result.push_back(r.text);
    return result;
}

class store_ordering : public ::testing::Test {
protected:
    // Both functions work on persk::events itself, so each test has to begin with an empty store.
    void SetUp() override { store_test::reset_shared_state(); }
};

TEST_F(store_ordering, empty_stays_empty) {
    dalvo::sort_events();
    dalvo::cleanup();
    EXPECT_TRUE(persk::events.empty());
}

TEST_F(store_ordering, sort_by_start_keeps_ties_in_place) {
    // "b" stands before "a" at the same minute and must stay there, which shows that the sort is
    // stable and does not look at titles.
    persk::events = {record(2024, 3, 2, 9, 0, "later day"), record(2024, 3, 1, 23, 59, "b"),
                     record(2024, 3, 1, 23, 59, "a"), record(2023, 12, 31, 0, 0, "last year")};
    dalvo::sort_events();
    EXPECT_EQ(titles(), (std::vector<std::string>{"last year", "b", "a", "later day"}));
}

TEST_F(store_ordering, a_record_that_is_no_date_leaves_the_store_as_it_was) {
    // 30 February is refused here, whereas fix_events_in carries such a day into March. The store
    // must equal its former state after the throw, so no record may have moved by then.
    persk::events = {record(2024, 3, 2, 9, 0, "x"), record(2024, 2, 30, 9, 0, "bad"), record(2024, 3, 1, 9, 0, "y")};
    const auto before = persk::events;
    EXPECT_THROW(dalvo::sort_events(), std::out_of_range);
    EXPECT_EQ(persk::events, before);
    EXPECT_THROW(dalvo::cleanup(), std::out_of_range);
    EXPECT_EQ(persk::events, before);
    // With the day made valid, minute 60 is the only thing left that can cause the throw.
    persk::events[1].minute = 60;
    persk::events[1].day = 1;
    EXPECT_THROW(dalvo::cleanup(), std::out_of_range);
}

TEST_F(store_ordering, cleanup_keeps_one_of_exact_duplicates_in_start_and_title_order) {
    auto dup = record(2024, 3, 1, 9, 0, "Meeting");
    // The copies are not all adjacent: another record stands between the first and the second. One
    // of the three has to remain.
    persk::events = {dup, record(2024, 3, 1, 8, 0, "Early"), dup, dup};
    dalvo::cleanup();
    EXPECT_EQ(titles(), (std::vector<std::string>{"Early", "Meeting"}));
}

TEST_F(store_ordering, records_that_differ_in_one_field_are_both_kept) {
    auto base = record(2024, 3, 1, 9, 0, "Meeting");
    base.attenders = {{"a@example.org", "accepted", std::nullopt}};
    // None of these changes touches the start or the title, so both records tie in the order and
    // only a comparison of the whole record can tell them apart.
    std::vector<std::function<void(persk::event_record&)>> changes = {
        [](auto& r) { r.datestr = "other"; },
        [](auto& r) { r.category = "Home"; },
        [](auto& r) { r.attenders[0].responseStatus = "declined"; },
        [](auto& r) { r.attenders[0].self = true; },
        [](auto& r) { r.reminders.push_back(false); },
        [](auto& r) { r.gc = {{"primary", std::nullopt}}; },
        [](auto& r) { r.gc = {{"primary", "e1"}}; },
        [](auto& r) { r.microsoft_id = {{"Calendar", "m1"}}; },
        [](auto& r) { r.mc = {"Calendar"}; },
        [](auto& r) { r.repeat = {0, 0, 1, 0, 0}; },
        [](auto& r) { r.org = "Bob"; },
    };
    for (const auto& change : changes) {
        // A fresh copy of base each time keeps the changes from adding up.
        auto other = base;
        change(other);
        persk::events = {base, other};
        dalvo::cleanup();
        EXPECT_EQ(persk::events.size(), 2u);
        EXPECT_EQ(persk::events[0], base);  // same start and title: former order
    }
}

TEST_F(store_ordering, titles_compare_by_code_point) {
    persk::events = {record(2024, 3, 1, 9, 0, "apple"), record(2024, 3, 1, 9, 0, "Zoo"),
                     record(2024, 3, 1, 9, 0, "Zoo2"), record(2024, 3, 1, 9, 0, "\xc3\xa9t\xc3\xa9"),
                     record(2024, 3, 1, 9, 0, "zebra")};
    dalvo::cleanup();
    // Capitals come before small letters, a title before its own extension, and a title beginning
    // with a non-ASCII character after all the plain ones. An order that followed a language's
    // alphabet would give a different list.
    EXPECT_EQ(titles(), (std::vector<std::string>{"Zoo", "Zoo2", "apple", "zebra", "\xc3\xa9t\xc3\xa9"}));
}

TEST_F(store_ordering, cleanup_of_a_clean_store_changes_nothing) {
    // Equal titles on different dates, like the two records named "A", are no duplicates.
    persk::events = {record(2024, 3, 1, 9, 0, "A"), record(2024, 3, 1, 9, 0, "B"), record(2024, 4, 1, 9, 0, "A")};
    const auto before = persk::events;
    dalvo::cleanup();
    EXPECT_EQ(persk::events, before);
}

TEST_F(store_ordering, slice_takes_one_entry_of_each) {
    std::vector<std::tuple<int, std::string, char>> l{{1, "a", 'x'}, {2, "b", 'y'}};
    // Without an index slice takes the first entry of each tuple; the index is a template
    // argument, so the result has that entry's own type.
    EXPECT_EQ(dalvo::slice(l), (std::vector<int>{1, 2}));
    EXPECT_EQ(dalvo::slice<2>(l), (std::vector<char>{'x', 'y'}));
    EXPECT_TRUE(dalvo::slice(std::vector<std::pair<int, int>>{}).empty());
}

TEST_F(store_ordering, get_cat_gives_a_copy) {
    EXPECT_TRUE(dalvo::get_cat().empty());
    persk::categories = {"Work", "Home"};
    // Adding an entry to the returned list, as a caller may do for its own choices, must not reach
    // persk::categories.
    auto copy = dalvo::get_cat();
    EXPECT_EQ(copy, persk::categories);
    copy.push_back("Uncategorised.");
    EXPECT_EQ(persk::categories, (std::vector<std::string>{"Work", "Home"}));
}

}  // namespace
