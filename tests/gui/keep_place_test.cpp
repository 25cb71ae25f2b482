// The minute's refresh refills the Events screen's lists and the Calendar screen's days: the
// focused row stays where the user left it, and a refill that changes nothing raises nothing.
#include <wx/uiaction.h>

#include "dalvo/event_record.hpp"
#include "dalvo/ordering.hpp"
#include "gui/support/window_fixture.hpp"

namespace {

using gui_test::reading;

class keep_place : public gui_test::window_fixture {
protected:
    void SetUp() override {
        window_fixture::SetUp();
        window->fix_events_work = [] {};  // the events lie ahead in any case
        now = reading(2030, 3, 10, 8, 0, 0);
    }
    void add(int day, int hour, const std::string& title) {
        auto record = dalvo::new_event(2030, 3, day, hour, 0, "Work", persk::tlist[0], title, "None.",
                                       {false, false, false}, {}, "", "");
        std::lock_guard lock(persk::events_mutex);
        persk::events.push_back(std::move(record));
    }
    void remove(const std::string& title) {
        std::lock_guard lock(persk::events_mutex);
        std::erase_if(persk::events, [&](const persk::event_record& r) { return r.text == title; });
    }
    // The minute's pass of the tick.
    void next_minute() {
        now.minute += 1;
        window->tick_pass();
    }
    // The tick's pass after a pull has finished: the Events screen is regrouped.
    void after_a_pull() {
        persk::refresh = 1;
        window->tick_pass();
    }
    // Puts the keyboard in the list and moves down with real arrow keys.
    void arrow_down(platform::report_list* list, int times) {
        window->Raise();
        list->SetFocus();
        ASSERT_TRUE(gui_test::pump_until([&] { return wxWindow::FindFocus() == list; }));
        wxUIActionSimulator keys;
        const long goal = list->GetFocusedItem() + times;
        for (int n = 0; n < times; ++n) keys.Char(WXK_DOWN);
        ASSERT_TRUE(gui_test::pump_until([&] { return list->GetFocusedItem() == goal; }));
    }
    std::string focused(const platform::report_list* list) const {
        const long row = list->GetFocusedItem();
        return row < 0 ? std::string() : list->GetItemText(row).utf8_string();
    }
    static int selected_count(const platform::report_list* list) { return list->GetSelectedItemCount(); }
};

TEST_F(keep_place, the_minute_refresh_keeps_the_focused_event_and_group) {
    for (int day : {11, 12}) {
        add(day, 9, "Standup " + std::to_string(day));
        add(day, 10, "Review " + std::to_string(day));
        add(day, 11, "Lunch " + std::to_string(day));
        add(day, 12, "Call " + std::to_string(day));
    }
    window->changescreen(persk::fake_event("Events."));
    window->change_view(std::string("Date View."));
    arrow_down(window->categories, 1);  // the 12th
    ASSERT_EQ(focused(window->events), "09:00; Standup 12; Never.");
    arrow_down(window->events, 2);
    ASSERT_EQ(focused(window->events), "11:00; Lunch 12; Never.");

    int selections = 0;
    for (platform::report_list* list : {window->views, window->categories, window->events}) {
        list->Bind(platform::LIST_ROW_SELECTED, [&](platform::list_event& event) {
            ++selections;
            event.Skip();
        });
    }
    // Nothing changed: nothing moves, nothing is raised.
    next_minute();
    after_a_pull();
    EXPECT_EQ(focused(window->events), "11:00; Lunch 12; Never.");
    EXPECT_EQ(window->events->GetFocusedItem(), 2);
    EXPECT_EQ(focused(window->categories), window->categories->GetItemText(1).utf8_string());
    EXPECT_EQ(selections, 0);
    EXPECT_EQ(wxWindow::FindFocus(), window->events);
    EXPECT_EQ(selected_count(window->events), 1);

    // A new event before it, in the store's order as a pull leaves it: the minute's refill, and
    // then a pull's regrouping, follow the row's text.
    add(12, 9, "Coffee 12");
    dalvo::sort_events();
    next_minute();
    EXPECT_EQ(focused(window->events), "11:00; Lunch 12; Never.");
    EXPECT_EQ(window->events->GetFocusedItem(), 3);
    after_a_pull();
    EXPECT_EQ(focused(window->events), "11:00; Lunch 12; Never.");
    EXPECT_EQ(window->events->GetFocusedItem(), 3);
    EXPECT_TRUE(window->events->IsSelected(3));
    EXPECT_EQ(selected_count(window->events), 1);

    // The focused event gone: the row nearest its place.
    remove("Lunch 12");
    next_minute();
    EXPECT_EQ(window->events->GetFocusedItem(), 3);
    EXPECT_EQ(focused(window->events), "12:00; Call 12; Never.");
    EXPECT_EQ(selected_count(window->events), 1);

    // A group before the focused one: the focused group stays.
    add(10, 20, "Early");
    window->change_view(std::string("Date View."));
    EXPECT_EQ(window->categories->GetFocusedItem(), 2);
    EXPECT_EQ(focused(window->events), "12:00; Call 12; Never.");
    EXPECT_EQ(wxWindow::FindFocus(), window->events);

    // Another view, chosen in the views list, starts at its first group and first event.
    window->views->Focus(1);
    window->views->Select(1);
    EXPECT_EQ(window->categories->GetFocusedItem(), 0);
    EXPECT_EQ(window->events->GetFocusedItem(), 0);
}

TEST_F(keep_place, the_minute_refresh_keeps_the_focused_day) {
    window->changescreen(persk::fake_event("Calendar."));
    window->changeyear(persk::fake_event("2030"));
    window->months->Focus(2);
    window->months->Select(2);
    window->days->Focus(9);
    window->days->Select(9);
    arrow_down(window->days, 5);
    ASSERT_EQ(focused(window->days), "Friday 15th; 0 events and 0 notes");
    int selections = 0;
    window->days->Bind(platform::LIST_ROW_SELECTED, [&](platform::list_event& event) {
        ++selections;
        event.Skip();
    });

    next_minute();
    EXPECT_EQ(window->days->GetFocusedItem(), 14);
    EXPECT_EQ(selections, 0);
    EXPECT_EQ(wxWindow::FindFocus(), window->days);

    // Its own count changes: the row is replaced where it stands and stays focused.
    add(15, 9, "Dentist");
    add(16, 9, "Haircut");
    next_minute();
    EXPECT_EQ(window->days->GetFocusedItem(), 14);
    EXPECT_EQ(focused(window->days), "Friday 15th; 1 event and 0 notes");
    EXPECT_EQ(window->days->GetItemText(15), "Saturday 16th; 1 event and 0 notes");
    EXPECT_EQ(selected_count(window->days), 1);
    EXPECT_TRUE(window->days->IsSelected(14));
    EXPECT_EQ(wxWindow::FindFocus(), window->days);
}

}  // namespace
