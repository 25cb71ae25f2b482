// Every screen and sub-screen lies within the window: at 1024 pixels wide every control is inside
// the window's client area, and no screen asks for a wider window than that. Its lists take the
// room their rows need, up to their share of the window.
#include <gtk/gtk.h>
#include <wx/sizer.h>

#include "dalvo/event_record.hpp"
#include "fakes/fake_google.hpp"
#include "fakes/signed_in.hpp"
#include "gui/list_sight.hpp"
#include "gui/subscreen_walk.hpp"
#include "gui/support/window_fixture.hpp"

namespace {

using gui_test::every_place;
using gui_test::shown_panels;

constexpr int narrow_width = 1024;
constexpr int narrow_height = 768;

// The control's rectangle in the window's client area, from the positions the layout gave.
wxRect in_window(const wxWindow* control, const wxWindow* window) {
    wxRect rect = control->GetRect();
    for (const wxWindow* parent = control->GetParent(); parent && parent != window; parent = parent->GetParent())
        rect.Offset(parent->GetPosition() + parent->GetClientAreaOrigin());
    return rect;
}

void shown_controls(wxWindow* parent, std::vector<wxWindow*>& found) {
    for (wxWindow* child : parent->GetChildren()) {
        if (!child->IsShown()) continue;
        found.push_back(child);
        shown_controls(child, found);
    }
}

std::string describe(const wxWindow* control, const wxRect& rect) {
    return wxString(control->GetClassInfo()->GetClassName()).utf8_string() + " \"" + control->GetName().utf8_string() + "\"/\"" +
           control->GetLabel().utf8_string() + "\" at " + std::to_string(rect.x) + "," + std::to_string(rect.y) +
           " size " + std::to_string(rect.width) + "x" + std::to_string(rect.height);
}

// The panel fills the window's client area, and each of its controls lies inside it.
void expect_every_control_inside(wxWindow* panel, const wxWindow* window) {
    const wxRect client(wxPoint(0, 0), window->GetClientSize());
    EXPECT_EQ(in_window(panel, window), client);
    std::vector<wxWindow*> controls;
    shown_controls(panel, controls);
    EXPECT_GT(controls.size(), 1u);
    for (const wxWindow* control : controls) {
        const wxRect rect = in_window(control, window);
        EXPECT_TRUE(client.Contains(rect)) << describe(control, rect) << " in " << client.width << "x" << client.height;
        EXPECT_GT(rect.width, 0) << describe(control, rect);
        EXPECT_GT(rect.height, 0) << describe(control, rect);
    }
}

// What a sighted user sees of a list, read from where GTK draws it.
struct list_seen {
    int rows_room = 0;       // whole rows that fit below the heading
    int widest = 0;          // the widest row's text, in pixels
    int text_room = 0;       // the room for a row's text: the column and the part of it shown
    bool heading_whole = true;
};

GtkWidget* label_within(GtkWidget* widget) {
    if (GTK_IS_LABEL(widget)) return widget;
    if (!GTK_IS_CONTAINER(widget)) return nullptr;
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    GtkWidget* found = nullptr;
    for (GList* each = children; each && !found; each = each->next) found = label_within(GTK_WIDGET(each->data));
    g_list_free(children);
    return found;
}

list_seen seen_of(platform::report_list* list) {
    list_seen seen;
    GtkTreeView* tree = GTK_TREE_VIEW(list->GtkGetTreeView());
    GtkTreeViewColumn* column = gtk_tree_view_get_column(tree, 0);
    GtkWidget* heading = column ? gtk_tree_view_column_get_button(column) : nullptr;
    const int heading_height = heading ? gtk_widget_get_allocated_height(heading) : 0;
    if (GtkWidget* label = heading ? label_within(heading) : nullptr) {
        int natural = 0;
        gtk_widget_get_preferred_width(label, nullptr, &natural);
        seen.heading_whole = gtk_widget_get_allocated_width(label) >= natural;
    }
    int row_height = 0;
    if (list->GetItemCount() > 0) {
        GtkTreePath* first = gtk_tree_path_new_first();
        GdkRectangle cell{};
        gtk_tree_view_get_background_area(tree, first, nullptr, &cell);
        gtk_tree_path_free(first);
        row_height = cell.height;
    }
    GdkRectangle shown{};
    gtk_tree_view_get_visible_rect(tree, &shown);
    if (row_height > 0) seen.rows_room = (gtk_widget_get_allocated_height(GTK_WIDGET(tree)) - heading_height) / row_height;
    for (const std::string& text : list->ItemTexts()) {
        PangoLayout* layout = gtk_widget_create_pango_layout(GTK_WIDGET(tree), text.c_str());
        int width = 0;
        pango_layout_get_pixel_size(layout, &width, nullptr);
        g_object_unref(layout);
        seen.widest = std::max(seen.widest, width);
    }
    // The text starts after the cell's own padding on each side.
    int pad = 0;
    GList* cells = column ? gtk_cell_layout_get_cells(GTK_CELL_LAYOUT(column)) : nullptr;
    if (cells) gtk_cell_renderer_get_padding(GTK_CELL_RENDERER(cells->data), &pad, nullptr);
    g_list_free(cells);
    const int column_width = column ? gtk_tree_view_column_get_width(column) : 0;
    seen.text_room = std::min(column_width, shown.x + shown.width) - 2 * pad;
    return seen;
}

// How far right the items of the list's row reach in the window.
int row_reach(const platform::report_list* list, const wxWindow* window) {
    int reach = 0;
    for (wxSizerItem* item : list->GetContainingSizer()->GetChildren()) {
        if (!item->IsShown()) continue;
        const wxRect rect = item->IsWindow() ? in_window(item->GetWindow(), window) : item->GetRect();
        reach = std::max(reach, rect.GetRight() + 1 + ((item->GetFlag() & wxRIGHT) ? item->GetBorder() : 0));
    }
    return reach;
}

class layout : public gui_test::window_fixture {
protected:
    void SetUp() override {
        window_fixture::SetUp();
        google.add_calendar("me@example.com", "Mine");
        google.add_calendar("team@group.calendar.google.com", "A team calendar with a rather long name");
        persk::gao = fakes::signed_in_google(google);
        // The wizard's details then offer their external calendars as well.
        persk::calendars.google.second = {"me@example.com", "team@group.calendar.google.com"};
        persk::calendars.outlook.second = {"Calendar"};
    }
    // Rows of the lengths users have: long event texts, long country names, calendars of long
    // names.
    void fill_rows() {
        {
            std::lock_guard lock(persk::state_mutex);
            persk::cnames = {"Bosnia and Herzegovina", "New Zealand",
                             "South Georgia and the South Sandwich Islands",
                             "United Kingdom of Great Britain and Northern Ireland"};
        }
        {
            std::lock_guard lock(persk::events_mutex);
            for (int n = 0; n < 30; ++n) {
                persk::events.push_back(dalvo::new_event(
                    2024, 3, 1 + n % 28, 8 + n % 12, 0, "Category " + std::to_string(n % 4), persk::tlist[0],
                    "Meeting " + std::to_string(n) + ": fill in the list of what to bring to the workshop", "None.",
                    {false, false, false}, {}, "", ""));
            }
        }
        window->change_view(std::string("Date View."));
    }
    void TearDown() override {
        persk::gao.reset();
        persk::calendars = {};
        window_fixture::TearDown();
    }
    fakes::fake_google google;
};

TEST_F(layout, every_control_of_every_screen_and_sub_screen_lies_within_a_window_1024_pixels_wide) {
    for (const auto& place : every_place()) {
        SCOPED_TRACE(place.name);
        place.open(*window);
        wxWindow* panel = place.panel(*window);
        ASSERT_NE(panel, nullptr);
        ASSERT_EQ(shown_panels(*window), std::vector<wxWindow*>{panel});
        // The panel is in the window's layout: the window fits it, and never wider than 1024.
        EXPECT_EQ(panel->GetContainingSizer(), window->GetSizer());
        EXPECT_LE(panel->GetBestSize().x, narrow_width);
        EXPECT_LE(panel->GetBestSize().y, narrow_height);

        window->SetSize(narrow_width, narrow_height);
        window->Layout();
        expect_every_control_inside(panel, window);
    }
}

// Moving to any screen or sub-screen never gives the window less room than it has: no size on the
// way is smaller (a window shrunk to the least its screen needs and then maximised again would be
// laid out twice, once in a size nobody sees), the window keeps at least the room the shown panel
// needs, and the panel fills it.
TEST_F(layout, no_screen_or_sub_screen_shown_gives_the_window_less_room) {
    window->changescreen(persk::fake_event("Main Screen."));
    const wxSize roomy(1200, 900);
    window->SetClientSize(roomy);
    ASSERT_TRUE(gui_test::pump_until([&] { return window->GetClientSize() == roomy; }));
    std::vector<wxSize> sizes;
    const auto record = [&](wxSizeEvent& event) {
        sizes.push_back(window->GetClientSize());
        event.Skip();
    };
    window->Bind(wxEVT_SIZE, record);
    for (const auto& place : every_place()) {
        SCOPED_TRACE(place.name);
        place.open(*window);
        gui_test::pump(20);
        wxWindow* panel = place.panel(*window);
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(window->GetClientSize(), roomy);
        // It keeps the least the panel can be shown in (the lists take a share of whatever room
        // there is, so the room they have now is more than that).
        const wxSize least = [&] {
            const platform::report_list::least_sizes lists_at_least;
            return window->GetSizer()->GetMinSize();
        }();
        EXPECT_EQ(window->WindowToClientSize(window->GetMinSize()), least);
        EXPECT_LE(least.x, window->GetSizer()->GetMinSize().x);
        EXPECT_LE(least.y, window->GetSizer()->GetMinSize().y);
        EXPECT_EQ(in_window(panel, window), wxRect(wxPoint(0, 0), roomy));
    }
    window->Unbind(wxEVT_SIZE, record);
    for (const wxSize& size : sizes) {
        EXPECT_GE(size.x, roomy.x) << size.x << "x" << size.y;
        EXPECT_GE(size.y, roomy.y) << size.x << "x" << size.y;
    }
}

// At the sizes users have, each list shows its widest row and its heading whole, unless its row
// already reaches across the window (its share is all it can have beside the other controls of
// the row), and at least five rows where it has them; and no control leaves the window.
TEST_F(layout, each_list_shows_its_rows_whole_up_to_its_share_of_the_window) {
    gui_test::without_animations();
    fill_rows();
    const wxSize sizes[] = {{1024, 768}, {1280, 1024}};
    std::size_t checked = 0;
    for (const wxSize size : sizes) {
        for (const auto& place : every_place()) {
            SCOPED_TRACE(place.name + " at " + std::to_string(size.x) + "x" + std::to_string(size.y));
            place.open(*window);
            wxWindow* panel = place.panel(*window);
            ASSERT_NE(panel, nullptr);
            window->SetSize(size);
            window->Layout();
            gui_test::until_lists_drawn(panel);
            ASSERT_EQ(window->GetClientSize(), size);
            expect_every_control_inside(panel, window);
            for (platform::report_list* list : gui_test::shown_lists(panel)) {
                ++checked;
                const std::string who = "list \"" + list->GetName().utf8_string() + "\"";
                const list_seen seen = seen_of(list);
                if (list->GetItemCount() > 0) {
                    EXPECT_GE(seen.rows_room, std::min(list->GetItemCount(), 5L)) << who;
                }
                if (seen.widest > seen.text_room || !seen.heading_whole) {
                    EXPECT_GE(row_reach(list, window), size.x - 8)
                        << who << ": its widest row takes " << seen.widest << " pixels, it shows " << seen.text_room
                        << (seen.heading_whole ? "" : ", its heading cut short") << ", and its row leaves room";
                }
            }
        }
    }
}

}  // namespace
