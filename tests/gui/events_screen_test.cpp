// The Events screen: its build, the two views and their rows, and the refills.
#include "gui/events_support.hpp"

#include "persk/fake_event.hpp"
#include "program/events_rows.hpp"

namespace {

using events_test::record;
using strings = std::vector<std::string>;

// Adds nothing to the shared fixture but a suite name. The window is built on an empty store in
// the 24-hour format, and each test then fills the store and picks a view itself.
struct events_views : events_test::events_screen {};

TEST_F(events_views, the_built_screen_shows_its_lists_empty_and_switches_nothing) {
    // The shared state is reset before the window is built, so a value here could only come from
    // building the screen.
    EXPECT_FALSE(persk::which.has_value()) << "selecting the screen's own row switched no screen";
    EXPECT_EQ(rows(win->info4), (strings{"Main Screen.", "Clock.", "Calendar.", "Events.", "Settings."}));
    // Rows count from 0, so 3 is "Events.", the screen being shown.
    EXPECT_EQ(win->info4->GetFocusedItem(), 3);
    EXPECT_TRUE(win->info4->IsSelected(3));
    EXPECT_EQ(win->info4->GetName(), "Screen Selection.");

    EXPECT_EQ(rows(win->views), (strings{"Date View.", "Category View."}));
    EXPECT_EQ(win->views->GetName(), "views.");
    EXPECT_EQ(win->views->GetColumnHeading(0), "views.");
    EXPECT_EQ(win->views->GetFocusedItem(), 0);
    EXPECT_TRUE(win->views->IsSelected(0));

    EXPECT_EQ(win->labelY->GetLabel(), "Categories.");
    EXPECT_EQ(win->categories->GetItemCount(), 0);
    // The list of groups carries the name of the view in force, so it changes with each change of
    // view, while the label above it stays "Categories.".
    EXPECT_EQ(win->categories->GetName(), "Date View.");
    EXPECT_EQ(win->categories->GetColumnHeading(0), "Date View.");
    EXPECT_EQ(win->events->GetItemCount(), 0);
    EXPECT_EQ(win->events->GetName(), "events.");
    // The heading is in lower case only until the first fill, which makes it "Events."; the name
    // of the list stays "events." throughout.
    EXPECT_EQ(win->events->GetColumnHeading(0), "events.");
    EXPECT_EQ(win->focused_view(), "Date View.");

    // The screen's keyboard order is the order its controls were made in.
    std::vector<std::string> order;
    for (wxWindow* child : win->eventspanel->GetChildren()) {
        // Buttons are noted by label and lists by name, since a list has no label of use here.
        // Other children, such as the label above the groups, are passed over.
        if (child->IsKindOf(wxCLASSINFO(wxButton))) order.push_back(child->GetLabel().utf8_string());
        if (auto* list = dynamic_cast<platform::report_list*>(child)) order.push_back(list->GetName().utf8_string());
    }
    // The third entry is the list of groups, under the name it has while the date view is in
    // force.
    EXPECT_EQ(order, (strings{"Screen Selection.", "views.", "Date View.", "events.", "New!", "Exit!"}));
}

TEST_F(events_views, rows_of_both_views_in_both_hour_formats) {
    const auto dentist = record(2031, 3, 3, 9, 5, "Dentist");
    // The third of the five repeat steps counts days, so a 1 there reads "Every 1 day"; all zeros
    // read "Never.".
    const auto daily = record(2031, 3, 3, 21, 30, "Walk", "Home", {0, 0, 1, 0, 0});
    // The category view's row carries the full date, because its group heading says only the
    // category. The date view leaves it to the heading.
    struct row_case {
        int format;
        persk::event_record what;
        std::string date_row;
        std::string category_row;
    };
    // Both formats pad the hour to two digits: 21:30 becomes 09:30 P.M., and 9:05 becomes 09:05
    // with or without A.M.
    const std::vector<row_case> cases = {
        {24, dentist, "09:05; Dentist; Never.", "Monday, March 3rd, 2031, at 09:05; Dentist; Never."},
        {12, dentist, "09:05 A.M.; Dentist; Never.", "Monday, March 3rd, 2031, at 09:05 A.M.; Dentist; Never."},
        {24, daily, "21:30; Walk; Every 1 day", "Monday, March 3rd, 2031, at 21:30; Walk; Every 1 day"},
        {12, daily, "09:30 P.M.; Walk; Every 1 day", "Monday, March 3rd, 2031, at 09:30 P.M.; Walk; Every 1 day"},
    };
    for (const row_case& one : cases) {
        // Must be set before the view is shown, since the rows are plain text made when the lists
        // are filled.
        persk::format = one.format;
        store({one.what});
        show_view("Date View.");
        // The date heading has no time in it, so it is the same in both formats.
        EXPECT_EQ(rows(win->categories), strings{"Monday, March 3rd, 2031"});
        EXPECT_EQ(rows(win->events), strings{one.date_row});
        EXPECT_EQ(win->events->GetColumnHeading(0), "Events.");
        EXPECT_EQ(win->events->GetName(), "events.");
        show_view("Category View.");
        EXPECT_EQ(rows(win->categories), strings{one.what.category});
        EXPECT_EQ(rows(win->events), strings{one.category_row});
    }
}

TEST_F(events_views, groups_come_in_the_order_of_their_earliest_event_and_events_in_store_order) {
    // Out of order, as an import or a pull appends them.
    store({record(2031, 5, 2, 8, 0, "Late breakfast", "Home"), record(2031, 4, 1, 12, 0, "Lunch", "Work"),
           record(2031, 5, 2, 7, 0, "Run", "Sport"), record(2031, 4, 1, 9, 0, "Standup", "Work"),
           record(2031, 4, 1, 9, 0, "Coffee", "Home")});
    win->change_view(persk::fake_event("Date View."));
    EXPECT_EQ(rows(win->categories), (strings{"Tuesday, April 1st, 2031", "Friday, May 2nd, 2031"}));
    EXPECT_EQ(focused(win->categories), "Tuesday, April 1st, 2031");
    EXPECT_TRUE(win->categories->IsSelected(0));
    // Lunch is stored ahead of the other two but starts at 12:00 and so comes last. Standup and
    // Coffee both start at 09:00 and keep the order they were stored in.
    EXPECT_EQ(rows(win->events), (strings{"09:00; Standup; Never.", "09:00; Coffee; Never.", "12:00; Lunch; Never."}))
        << "sorted by start, records of one start in their order";
    EXPECT_EQ(win->events->GetFocusedItem(), 0);
    EXPECT_TRUE(win->events->IsSelected(0));

    show_view("Category View.");
    EXPECT_EQ(win->categories->GetName(), "Category View.");
    EXPECT_EQ(win->categories->GetColumnHeading(0), "Category View.");
    // Work and Home both have their earliest event on April 1st at 09:00; Work leads because
    // Standup is stored ahead of Coffee. Sport follows with May 2nd at 07:00.
    EXPECT_EQ(rows(win->categories), (strings{"Work", "Home", "Sport"}));
    EXPECT_EQ(focused(win->categories), "Work");
    choose_group("Home");
    // Late breakfast is the first record in the store and Coffee the last, yet Coffee leads
    // because it starts a month earlier.
    EXPECT_EQ(rows(win->events), (strings{"Tuesday, April 1st, 2031, at 09:00; Coffee; Never.",
                                          "Friday, May 2nd, 2031, at 08:00; Late breakfast; Never."}));
}

TEST_F(events_views, a_view_name_other_than_the_category_view_groups_by_date_under_that_name) {
    store({record(2031, 4, 1, 9, 0, "Standup")});
    // The name is compared with its exact case, so this one does not count as the category view.
    // It is still shown as given, in both the name and the heading.
    win->change_view(persk::fake_event("category view."));
    EXPECT_EQ(win->categories->GetName(), "category view.");
    EXPECT_EQ(win->categories->GetColumnHeading(0), "category view.");
    EXPECT_EQ(rows(win->categories), strings{"Tuesday, April 1st, 2031"});
}

TEST_F(events_views, an_empty_store_empties_the_groups_and_the_events_list) {
    store({record(2031, 4, 1, 9, 0, "Standup")});
    // Fills both lists first; otherwise their being empty at the end would prove nothing.
    show_view("Date View.");
    store({});
    win->change_view(persk::fake_event("Category View."));
    EXPECT_EQ(win->categories->GetItemCount(), 0);
    EXPECT_EQ(win->categories->GetName(), "Category View.");
    EXPECT_EQ(win->events->GetItemCount(), 0) << "no group: no event of a store that has none";
}

TEST_F(events_views, a_refill_keeps_the_focused_event_and_keeps_a_group_that_lost_its_events) {
    store({record(2031, 4, 1, 9, 0, "One"), record(2031, 4, 1, 10, 0, "Two"), record(2031, 4, 1, 11, 0, "Three")});
    show_view("Date View.");
    choose_event("11:00; Three; Never.");
    // The refill makes the rows anew, so the focus and the selection have to be put back on the
    // event the user was at.
    win->fill_events(0);  // as the tick does at each new minute
    EXPECT_EQ(win->events->GetFocusedItem(), 2);
    EXPECT_TRUE(win->events->IsSelected(2));
    // Exactly one row: the selection was restored, not added to a second one on the first row.
    EXPECT_EQ(win->events->GetSelectedItemCount(), 1);

    store({});
    // Only the events are filled again here. The groups are rebuilt by a change of view, so the
    // date stays in its list although it has no event left.
    win->fill_events();
    EXPECT_EQ(rows(win->categories), strings{"Tuesday, April 1st, 2031"});
    EXPECT_EQ(win->events->GetItemCount(), 0);
    EXPECT_EQ(win->events->GetColumnHeading(0), "Events.");
}

TEST_F(events_views, a_row_selected_without_moving_the_focus_becomes_the_one_in_force) {
    // A screen reader's "select row" selects without moving the list's cursor.
    store({record(2031, 4, 1, 9, 0, "Standup", "Work"), record(2031, 4, 2, 9, 0, "Dinner", "Home")});
    show_view("Date View.");
    // Row 0 is released first, so that row 1 is the only one selected, and Focus() is left out on
    // purpose: the window itself has to follow the selection.
    win->views->Select(0, false);
    win->views->Select(1);
    EXPECT_EQ(win->focused_view(), "Category View.");
    // The events already belong to Work, the first group of the new view, without a group having
    // been chosen.
    EXPECT_EQ(rows(win->events), strings{"Tuesday, April 1st, 2031, at 09:00; Standup; Never."});
    win->categories->Select(1);
    // The focus must have moved along with the selection, because the events shown are those of
    // the focused group.
    EXPECT_EQ(focused(win->categories), "Home");
    EXPECT_EQ(rows(win->events), strings{"Wednesday, April 2nd, 2031, at 09:00; Dinner; Never."});
}

TEST_F(events_views, the_window_tells_the_modules_its_view) {
    // The calls go through the base class, the only side of the window the modules know, and must
    // still reach the real window.
    persk::main_window& seen_by_modules = *win;
    EXPECT_EQ(seen_by_modules.focused_view(), "Date View.");
    store({record(2031, 4, 1, 9, 0, "Standup", "Work")});
    show_view("Category View.");
    EXPECT_EQ(seen_by_modules.focused_view(), "Category View.");
    // Choosing the view by its plain name must work as well, even when it is already in force.
    seen_by_modules.change_view("Category View.");
    EXPECT_EQ(rows(win->categories), strings{"Work"});
}

// Needs no window: find_row works on a plain list and gives the index of the record, or no value
// if nothing matches.
TEST(events_rows, a_row_finds_the_first_record_of_its_group_even_among_twins) {
    using program::events_rows::find_row;
    auto first = record(2031, 4, 1, 9, 0, "Standup", "Work");
    auto twin = first;
    // The alarm type does not show in a row, so both records have the same text. The lookup must
    // give 1, the first of them, and not 2.
    twin.alarmtype = "None.";
    auto elsewhere = record(2031, 4, 2, 9, 0, "Standup", "Home");
    const std::vector<persk::event_record> list = {elsewhere, first, twin};
    EXPECT_EQ(find_row(list, "Date View.", "Tuesday, April 1st, 2031", "09:00; Standup; Never."), 1u);
    // The same short row as above, but under the other date it means the record at index 0. The
    // row text alone would not tell the two apart.
    EXPECT_EQ(find_row(list, "Date View.", "Wednesday, April 2nd, 2031", "09:00; Standup; Never."), 0u);
    EXPECT_EQ(find_row(list, "Category View.", "Work", "Tuesday, April 1st, 2031, at 09:00; Standup; Never."), 1u);
    // The same long row under another category is not this record.
    EXPECT_FALSE(find_row(list, "Category View.", "Home", "Tuesday, April 1st, 2031, at 09:00; Standup; Never."));
    // The repeat text has to match too: the Standup of that day never repeats, so a row saying
    // "Every 1 day" finds nothing.
    EXPECT_FALSE(find_row(list, "Date View.", "Tuesday, April 1st, 2031", "09:00; Standup; Every 1 day"));
}

}  // namespace
