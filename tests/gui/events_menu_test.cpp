// The context menu of the events list: which events get it, its entries, and its bindings.
#include "gui/events_support.hpp"

namespace {

using events_test::record;
using strings = std::vector<std::string>;

struct events_menu : events_test::events_screen {
    const strings entries{"Invite new people.", "Attending.", "Tentative.", "Declined."};

    persk::event_record google_event() {
        auto r = record(2031, 4, 1, 9, 0, "Planning");
        r.gc = {{events_test::primary, "g1"}};
        return r;
    }
};

TEST_F(events_menu, no_focused_row_no_record_and_no_cloud_link_each_have_their_message_and_no_menu) {
    open_menu_and_choose("");
    EXPECT_EQ(dialogs->said(), strings{"No event was selected. / Oops."});
    EXPECT_TRUE(std::holds_alternative<std::monostate>(win->sevent));

    // A record built without any external calendar.
    auto local = record(2031, 4, 1, 9, 0, "Standup");
    store({local});
    show_view("Date View.");
    dialogs->boxes.clear();
    open_menu_and_choose("");
    EXPECT_EQ(dialogs->said(), strings{"This is not an Outlook or Google event and so little can be done. / Oops."});
    ASSERT_NE(win->selected_event(), nullptr);
    EXPECT_EQ(*win->selected_event(), local);
    EXPECT_TRUE(menu_labels.empty());

    // The record left the store after the list was filled: the row text is all that is kept.
    store({});
    dialogs->boxes.clear();
    open_menu_and_choose("");
    EXPECT_EQ(dialogs->said(), strings{"Something went wrong, and we were unable to find this event! / Error!"});
    EXPECT_EQ(std::get<std::string>(win->sevent), "09:00; Standup; Never.");
    for (const auto& box : dialogs->boxes) EXPECT_EQ(box.style, wxOK | wxICON_INFORMATION);
}

TEST_F(events_menu, google_only_and_outlook_only_events_get_the_four_entries_in_order) {
    auto outlook = record(2031, 4, 1, 10, 0, "Review");
    outlook.microsoft_id = {{"Calendar", "AAMk1"}};
    outlook.mc = {"Calendar"};
    store({google_event(), outlook});
    show_view("Date View.");
    for (const std::string row : {"09:00; Planning; Never.", "10:00; Review; Never."}) {
        choose_event(row);
        open_menu_and_choose("");  // Escape: nothing chosen
        EXPECT_EQ(menu_labels, entries) << row;
        ASSERT_NE(win->selected_event(), nullptr);
        EXPECT_EQ(events_test::events_screen::rows(win->events)[win->events->GetFocusedItem()], row);
    }
    EXPECT_EQ(*win->selected_event(), outlook) << "kept after the menu closed without a choice";
    EXPECT_TRUE(dialogs->boxes.empty());
}

TEST_F(events_menu, the_focused_row_of_twins_means_the_first_in_the_store) {
    auto first = google_event();
    auto twin = first;
    twin.alarmtype = "Repetitive.";
    store({first, twin});
    show_view("Date View.");
    win->events->Focus(1);
    open_menu_and_choose("");
    EXPECT_EQ(*win->selected_event(), first);
}

TEST_F(events_menu, a_chosen_entry_runs_its_handler_once_and_the_menu_gives_its_ids_back) {
    store({google_event()});
    show_view("Date View.");
    // Three menus closed without a choice, then "Tentative." on the fourth: the event has no
    // attendee entry of the user's, and the answer's handler says so once.
    for (int opening = 0; opening < 3; ++opening) open_menu_and_choose("");
    int tentative_id = wxID_NONE;
    win->show_menu = [&](wxMenu& menu) {
        tentative_id = menu.FindItem("Tentative.");
        wxCommandEvent chosen(wxEVT_MENU, tentative_id);
        win->ProcessWindowEvent(chosen);
    };
    platform::list_event event(platform::LIST_CONTEXT_MENU);
    win->econtext(event);
    ASSERT_NE(tentative_id, wxID_NONE);
    EXPECT_EQ(dialogs->said(), strings{"I could not update the event status. Either you are the creator, or this "
                                       "event is not shared with anyone. / Oops."});

    // Once the menu has closed its entries lead nowhere.
    dialogs->boxes.clear();
    wxCommandEvent late(wxEVT_MENU, tentative_id);
    EXPECT_FALSE(win->ProcessWindowEvent(late));
    EXPECT_TRUE(dialogs->boxes.empty());
    EXPECT_EQ(win->yib1, wxID_NONE);
    EXPECT_EQ(win->yib3, wxID_NONE);
}

}  // namespace
