// The wizard's details stage: its controls and defaults, and marking external calendars.
#include <gtest/gtest.h>

#include <wx/stattext.h>

#include "gui/wizard_fixture.hpp"

namespace wizard_test {
namespace {

// The helpers take the wizard to its second stage and act on the calendar list there. That list
// exists only when a service has calendars, so a test must fill persk::calendars before
// open_details() if it is to call activate().
class wizard_details : public wizard_fixture {
protected:
    // Goes on with the preselected date and time, since these tests don't depend on them.
    void open_details() {
        nes();
        next();
    }
    // Activates the row as Enter or a double click does.
    void activate(long row) {
        // The event carries the row's number and its current text, so a handler can use either.
        // The row must exist, as its text is read from the list first.
        platform::list_event event(platform::LIST_ROW_ACTIVATED, window->alac->GetId());
        event.SetEventObject(window->alac);
        event.SetIndex(row);
        event.SetText(window->alac->GetItemText(row));
        window->alac->GetEventHandler()->ProcessEvent(event);
    }
    // The labels come in the order of the panel's children, so back() gives the one added last.
    std::vector<std::string> labels() const {
        std::vector<std::string> found;
        for (wxWindow* child : window->p2->GetChildren())
            if (auto* label = dynamic_cast<wxStaticText*>(child)) found.push_back(label->GetLabel().utf8_string());
        return found;
    }
};

TEST_F(wizard_details, controls_names_and_defaults) {
    open_details();
    struct list_case {
        platform::report_list* list;
        const char* name;
        std::vector<std::string> rows;
    };
    // The first row is the default in each list. "Never." is in both the repeat and the alarm
    // lists, but it is the default only for repeats; alarms start at "None.".
    const list_case lists[] = {
        {window->yrs2, "Category.", {"Uncategorised.", "New..."}},
        {window->reps, "Repeat.", persk::slist},
        {window->ala, "Alarm type.", {"None.", "Single.", "Repetitive.", "Never."}},
    };
    for (const list_case& c : lists) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.list->GetName(), c.name);
        EXPECT_EQ(c.list->GetColumnHeading(0), c.name);
        EXPECT_EQ(rows_of(c.list), c.rows);
        EXPECT_EQ(c.list->GetFocusedItem(), 0);
        EXPECT_TRUE(c.list->IsSelected(0));
    }
    EXPECT_EQ(window->reps->GetItemText(0), "Never.");

    const std::pair<wxCheckBox*, const char*> boxes[] = {{window->rm1, "Remind you 15 minutes before the event?"},
                                                         {window->rm2, "Remind you an hour before the event?"},
                                                         {window->rm3, "Remind you a day before the event?"}};
    // The accessible name has to repeat the visible label, and every box starts unticked.
    for (const auto& [box, label] : boxes) {
        EXPECT_EQ(box->GetLabel(), label);
        EXPECT_EQ(box->GetName(), label);
        EXPECT_FALSE(box->GetValue());
    }
    EXPECT_EQ(window->t1->GetName(), "Please enter the event's description.");
    EXPECT_TRUE(window->t1->GetValue().empty());
    EXPECT_TRUE(window->t1->HasFlag(wxTE_PROCESS_ENTER));
    EXPECT_FALSE(window->t1->IsMultiLine());

    EXPECT_EQ(labels(), (std::vector<std::string>{"Categories.", "Repeats.", "alarm type.",
                                                  "Please enter the event description."}));
    // The pointer is null without calendars, so code that uses the list has to check it first.
    EXPECT_EQ(window->alac, nullptr);  // no calendars to offer
    EXPECT_TRUE(window->fcals.empty());
    EXPECT_EQ(buttons(), (std::vector<std::string>{"Previous.", "finish (Alt+F)."}));
}

TEST_F(wizard_details, the_categories_follow_the_shared_list_and_leave_it_alone) {
    struct category_case {
        std::vector<std::string> shared;
        std::vector<std::string> rows;
    };
    // "Uncategorised." is added only when the shared list lacks it, and otherwise keeps its place,
    // as between Work and Home in the last case. "New..." is last in all three.
    const category_case cases[] = {
        {{}, {"Uncategorised.", "New..."}},
        {{"Work", "Home"}, {"Work", "Home", "Uncategorised.", "New..."}},
        {{"Work", "Uncategorised.", "Home"}, {"Work", "Uncategorised.", "Home", "New..."}},
    };
    for (const category_case& c : cases) {
        persk::categories = c.shared;
        open_details();
        EXPECT_EQ(rows_of(window->yrs2), c.rows);
        EXPECT_EQ(focused_text(window->yrs2), c.rows[0]);
        // The two extra rows must not be written back. If they were, each visit would lengthen the
        // shared list.
        EXPECT_EQ(persk::categories, c.shared);
        close();
    }
}

TEST_F(wizard_details, the_keyboard_starts_in_the_categories) {
    open_details();
    gui_test::pump_until([&] { return wxWindow::FindFocus() == window->yrs2; });
    EXPECT_EQ(wxWindow::FindFocus(), window->yrs2);
}

TEST_F(wizard_details, calendars_of_both_services_are_offered_and_marked) {
    persk::calendars.google.second = {"me@example.com", "team@group.calendar.google.com"};
    persk::calendars.outlook.second = {"Team Calendar"};
    open_details();
    // An assertion that ends the test, because the lines below use the pointer.
    ASSERT_NE(window->alac, nullptr);
    EXPECT_EQ(window->alac->GetName(), "External Calendars to add this event to.");
    EXPECT_EQ(window->alac->GetColumnHeading(0), "External Calendars to add this event to.");
    EXPECT_EQ(labels().back(), "External Calendars to add this too.");
    // A row is made of the service, the calendar's name and its state, with Google's calendars
    // before Microsoft's.
    const std::vector<std::string> unmarked{"google me@example.com unselected",
                                            "google team@group.calendar.google.com unselected",
                                            "microsoft Team Calendar unselected"};
    EXPECT_EQ(rows_of(window->alac), unmarked);
    EXPECT_EQ(window->alac->GetFocusedItem(), 0);
    EXPECT_TRUE(window->alac->IsSelected(0));

    activate(2);  // a name with an inner space is marked whole
    // fcals holds bare names, without service or state. The name must be cut from the row by its
    // two ends, since splitting at spaces would leave only "Team".
    EXPECT_EQ(window->fcals, std::vector<std::string>{"Team Calendar"});
    EXPECT_EQ(rows_of(window->alac), (std::vector<std::string>{"google me@example.com unselected",
                                                               "google team@group.calendar.google.com unselected",
                                                               "microsoft Team Calendar selected"}));
    // The rows are rewritten after an activation, and the focus and the selection have to come
    // back to the activated row, or a keyboard user would lose their place.
    EXPECT_EQ(window->alac->GetFocusedItem(), 2);
    EXPECT_TRUE(window->alac->IsSelected(2));
    EXPECT_EQ(window->alac->GetColumnHeading(0), "External Calendars to add this event to.");
    EXPECT_EQ(window->alac->GetName(), "External Calendars to add this event to.");

    activate(0);
    // Marks are kept in the order they were made, not in the order of the rows: row 2 was marked
    // before row 0.
    EXPECT_EQ(window->fcals, (std::vector<std::string>{"Team Calendar", "me@example.com"}));
    EXPECT_EQ(window->alac->GetItemText(0), "google me@example.com selected");
    EXPECT_EQ(window->alac->GetFocusedItem(), 0);

    // A second activation takes the mark away and leaves the other one in place.
    activate(2);
    EXPECT_EQ(window->fcals, std::vector<std::string>{"me@example.com"});
    EXPECT_EQ(window->alac->GetItemText(2), "microsoft Team Calendar unselected");
    EXPECT_EQ(window->alac->GetItemText(1), "google team@group.calendar.google.com unselected");
}

TEST_F(wizard_details, odd_calendar_entries) {
    // An entry with spaces at its ends is marked without them and so never reads "selected";
    // an entry in both services is marked in both groups at once.
    persk::calendars.google.second = {" padded ", "shared"};
    persk::calendars.outlook.second = {"shared"};
    open_details();
    EXPECT_EQ(rows_of(window->alac), (std::vector<std::string>{"google  padded  unselected", "google shared unselected",
                                                               "microsoft shared unselected"}));
    activate(0);
    // The mark is "padded" while the entry is still " padded " with its spaces; the two don't
    // match, so the row goes on reading "unselected".
    EXPECT_EQ(window->fcals, std::vector<std::string>{"padded"});
    EXPECT_EQ(window->alac->GetItemText(0), "google  padded  unselected");
    activate(2);
    // Marks go by name alone, so "shared" is stored once, and the rows of both services show it as
    // selected.
    EXPECT_EQ(window->fcals, (std::vector<std::string>{"padded", "shared"}));
    EXPECT_EQ(rows_of(window->alac), (std::vector<std::string>{"google  padded  unselected", "google shared selected",
                                                               "microsoft shared selected"}));
    // The mark was set from the Microsoft row and is removed from the Google row, which clears
    // both.
    activate(1);
    EXPECT_EQ(window->fcals, std::vector<std::string>{"padded"});
    EXPECT_EQ(window->alac->GetItemText(2), "microsoft shared unselected");
}

TEST_F(wizard_details, the_rows_are_made_from_the_calendars_as_they_are_at_each_activation) {
    persk::calendars.outlook.second = {"Work"};
    open_details();
    // The calendar is added after the list was built, so the row activated next still reads
    // "microsoft Work unselected".
    persk::calendars.google.second = {"late@example.com"};
    activate(0);
    EXPECT_EQ(window->fcals, std::vector<std::string>{"Work"});
    EXPECT_EQ(rows_of(window->alac), (std::vector<std::string>{"google late@example.com unselected", "microsoft Work selected"}));
}

TEST_F(wizard_details, nothing_marked_survives_a_new_visit) {
    persk::calendars.google.second = {"me@example.com"};
    open_details();
    activate(0);
    // Every kind of control is changed here, so that anything carried over to the next visit would
    // show.
    choose(window->reps, persk::slist[3]);
    choose(window->ala, "Repetitive.");
    window->rm1->SetValue(true);
    window->t1->SetValue("Dentist");
    previous();
    next();
    EXPECT_TRUE(window->fcals.empty());
    EXPECT_EQ(window->alac->GetItemText(0), "google me@example.com unselected");
    EXPECT_EQ(focused_text(window->reps), "Never.");
    EXPECT_EQ(focused_text(window->ala), "None.");
    EXPECT_FALSE(window->rm1->GetValue());
    EXPECT_TRUE(window->t1->GetValue().empty());

    // Without calendars to offer, the list is gone and what was marked is dropped.
    activate(0);
    // The calendars vanish while one is still marked. The next visit must reset the list pointer
    // to null, not leave it at the destroyed control, and must empty fcals too.
    persk::calendars = {};
    previous();
    next();
    EXPECT_EQ(window->alac, nullptr);
    EXPECT_TRUE(window->fcals.empty());
}

}  // namespace
}  // namespace wizard_test
