// The context menu of the events list: which events get it, its entries, and its bindings.
#include "gui/events_support.hpp"

#include <gtk/gtk.h>
#include <wx/uiaction.h>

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

// A place on the screen: where a row or a menu is.
struct on_screen {
    int x = 0, y = 0, width = 0, height = 0;
    bool holds(int px, int py) const { return px >= x && px < x + width && py >= y && py < y + height; }
};

// Where GTK drew the list's row.
on_screen row_on_screen(platform::report_list* list, long row) {
    GtkTreeView* tree = GTK_TREE_VIEW(list->GtkGetTreeView());
    GtkTreePath* path = gtk_tree_path_new_from_indices(static_cast<int>(row), -1);
    GdkRectangle area{};
    gtk_tree_view_get_background_area(tree, path, nullptr, &area);
    gtk_tree_path_free(path);
    // The row across the whole width the rows are shown in.
    GdkWindow* rows = gtk_tree_view_get_bin_window(tree);
    on_screen place{0, area.y, gdk_window_get_width(rows), area.height};
    int left = 0, top = 0;
    gdk_window_get_origin(rows, &left, &top);
    place.x += left;
    place.y += top;
    return place;
}

// The real menu, popped up by keys and clicks: where it opens, and the keyboard or the pointer
// that asked for it.
struct events_menu_placed : events_menu {
    std::vector<on_screen> opened;

    void SetUp() override {
        events_menu::SetUp();
        // Each menu, once shown, is measured and closed with Escape, as the user would.
        win->Bind(wxEVT_MENU_OPEN, [this](wxMenuEvent& event) {
            event.Skip();
            wxMenu* menu = event.GetMenu();
            if (!menu) return;
            win->CallAfter([this, menu] {
                GtkWidget* top = gtk_widget_get_toplevel(menu->m_menu);
                on_screen place;
                gdk_window_get_origin(gtk_widget_get_window(top), &place.x, &place.y);
                place.width = gtk_widget_get_allocated_width(top);
                place.height = gtk_widget_get_allocated_height(top);
                opened.push_back(place);
                wxUIActionSimulator().Char(WXK_ESCAPE);
            });
        });
        std::vector<persk::event_record> records;
        for (int hour = 8; hour < 12; ++hour) {
            auto r = record(2031, 4, 1, hour, 0, "Planning");
            r.gc = {{events_test::primary, "g" + std::to_string(hour)}};
            records.push_back(r);
        }
        store(records);
        show_view("Date View.");
        win->SetSize(0, 0, 1000, 700);
        win->Show();
        win->Raise();
        win->changescreen(persk::fake_event("Events."));
        win->events->SetFocus();
        ASSERT_TRUE(gui_test::pump_until([&] { return wxWindow::FindFocus() == win->events; }));
    }
    // Waits until the menu asked for has opened and closed again.
    void wait_for_menu(std::size_t count) {
        ASSERT_TRUE(gui_test::pump_until([&] { return opened.size() == count; }));
        ASSERT_TRUE(gui_test::pump_until([&] { return win->yib1 == wxID_NONE; }));  // closed
    }
};

TEST_F(events_menu_placed, menu_and_shift_f10_open_it_at_the_focused_row_and_a_right_click_at_the_pointer) {
    wxUIActionSimulator input;
    const struct {
        const char* name;
        int key;
        int modifiers;
        long row;
    } keys[] = {{"Menu", WXK_MENU, wxMOD_NONE, 1}, {"Shift+F10", WXK_F10, wxMOD_SHIFT, 3}};
    for (const auto& key : keys) {
        SCOPED_TRACE(key.name);
        win->events->Focus(key.row);
        win->events->Select(key.row);
        // The pointer far away, in the screen's corner.
        const wxSize screen = wxGetDisplaySize();
        input.MouseMove(screen.x - 2, screen.y - 2);
        ASSERT_TRUE(gui_test::pump_until([&] { return wxGetMousePosition() == wxPoint(screen.x - 2, screen.y - 2); }));
        const std::size_t before = opened.size();
        input.Char(key.key, key.modifiers);
        wait_for_menu(before + 1);
        const on_screen row = row_on_screen(win->events, key.row);
        const on_screen& menu = opened.back();
        EXPECT_TRUE(row.holds(menu.x, menu.y)) << "menu at " << menu.x << "," << menu.y << ", row at " << row.x
                                               << "," << row.y << " " << row.width << "x" << row.height;
        EXPECT_EQ(menu_labels.size(), 0u);  // the real menu, not the stand-in
        ASSERT_NE(win->selected_event(), nullptr);
        EXPECT_EQ(win->selected_event()->hour, 8 + key.row);
    }

    // A right click on a row opens it where the pointer is.
    const on_screen row = row_on_screen(win->events, 2);
    const wxPoint pointer(row.x + row.width / 2, row.y + row.height / 2);
    input.MouseMove(pointer);
    ASSERT_TRUE(gui_test::pump_until([&] { return wxGetMousePosition() == pointer; }));
    const std::size_t before = opened.size();
    input.MouseClick(wxMOUSE_BTN_RIGHT);
    wait_for_menu(before + 1);
    // (The theme may set a menu's frame a few pixels off the point asked for.)
    const on_screen& menu = opened.back();
    EXPECT_LE(std::abs(menu.x - pointer.x), 8) << menu.x << " for " << pointer.x;
    EXPECT_LE(std::abs(menu.y - pointer.y), 8) << menu.y << " for " << pointer.y;
}

}  // namespace
