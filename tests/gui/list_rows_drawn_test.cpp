// What a sighted user sees of a list's rows: each row drawn whole, on one line and within the
// column, whatever its letters; a line break in a row's text drawn as a space while a screen
// reader still reads it; and the focused row in sight however the list was filled.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include <gtk/gtk.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/sizer.h>

#include "dalvo/event_record.hpp"
#include "gui/list_sight.hpp"
#include "gui/support/pump.hpp"
#include "gui/support/window_fixture.hpp"
#include "persk/fake_event.hpp"
#include "platform/ui_list.hpp"

namespace {

using gui_test::focused_row_out_of_sight;
using gui_test::until_lists_drawn;

// How GTK lays out one row's cell: the size its text asks for, against the column's width and
// the row's height.
struct cell_fit {
    int text_width = 0;
    int text_height = 0;
    int column_width = 0;  // as laid out
    int fitted_width = 0;  // as the list set it
    int row_height = 0;
};

cell_fit fit_of(platform::report_list* list, long row) {
    GtkTreeView* tree = GTK_TREE_VIEW(list->GtkGetTreeView());
    GtkTreeViewColumn* column = gtk_tree_view_get_column(tree, 0);
    GtkTreeModel* model = gtk_tree_view_get_model(tree);
    GtkTreePath* path = gtk_tree_path_new_from_indices(static_cast<int>(row), -1);
    GtkTreeIter iter;
    cell_fit fit;
    if (gtk_tree_model_get_iter(model, &iter, path)) {
        gtk_tree_view_column_cell_set_cell_data(column, model, &iter, FALSE, FALSE);
        GList* cells = gtk_cell_layout_get_cells(GTK_CELL_LAYOUT(column));
        auto* cell = GTK_CELL_RENDERER(cells->data);
        int least = 0;
        gtk_cell_renderer_get_preferred_width(cell, GTK_WIDGET(tree), &least, &fit.text_width);
        gtk_cell_renderer_get_preferred_height_for_width(cell, GTK_WIDGET(tree), fit.text_width, &least,
                                                         &fit.text_height);
        g_list_free(cells);
        GdkRectangle area{};
        gtk_tree_view_get_cell_area(tree, path, column, &area);
        fit.row_height = area.height;
    }
    gtk_tree_path_free(path);
    fit.column_width = gtk_tree_view_column_get_width(column);
    fit.fitted_width = gtk_tree_view_column_get_fixed_width(column);
    return fit;
}

// A row's text as the accessibility bridge hands it to a screen reader.
std::string read_aloud(platform::report_list* list, long row) {
    AtkObject* table = gtk_widget_get_accessible(list->GtkGetTreeView());
    if (!table || !ATK_IS_TABLE(table)) return "(no accessible table)";
    AtkObject* cell = atk_table_ref_at(ATK_TABLE(table), static_cast<int>(row), 0);
    if (!cell) return "(no cell)";
    const char* name = atk_object_get_name(cell);
    std::string text = name ? name : "";
    g_object_unref(cell);
    return text;
}

struct lone_list : ::testing::Test {
    wxFrame* frame = nullptr;
    wxPanel* panel = nullptr;
    platform::report_list* list = nullptr;

    void SetUp() override {
        gui_test::without_animations();
        frame = new wxFrame(nullptr, wxID_ANY, "rows");
        panel = new wxPanel(frame);
        list = new platform::report_list(panel, wxID_ANY, 0, "Events.");
        auto* inside = new wxBoxSizer(wxVERTICAL);
        inside->Add(list, 1, wxEXPAND);
        panel->SetSizer(inside);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(panel, 1, wxEXPAND);
        frame->SetSizer(sizer);
        // Narrower than the widest rows: a column left narrower than its text cuts it.
        frame->SetSize(220, 300);
        list->InsertColumn(0, "Events.");
    }
    void TearDown() override {
        frame->Destroy();
        gui_test::pump(20);
    }
    void show() {
        frame->Show();
        frame->Layout();
        until_lists_drawn(frame);
    }
};

std::vector<std::string> numbered(int count, const std::string& text) {
    std::vector<std::string> rows;
    for (int n = 0; n < count; ++n) rows.push_back(text + " " + std::to_string(n));
    return rows;
}

// Whether the row's text fits its cell: within the column as laid out and as fitted, and on one
// line as high as a plain row's.
void expect_drawn_whole(platform::report_list* list, long row, const cell_fit& plain) {
    SCOPED_TRACE(list->GetItemText(row).utf8_string());
    const cell_fit fit = fit_of(list, row);
    EXPECT_LE(fit.text_width, fit.column_width);
    EXPECT_LE(fit.text_width, fit.fitted_width);
    EXPECT_EQ(fit.text_height, plain.text_height);
    EXPECT_LE(fit.text_height, fit.row_height);
}

TEST_F(lone_list, a_short_row_of_wide_letters_among_rows_longer_in_bytes_is_drawn_whole) {
    // Many rows longer in bytes but narrow when drawn; among them the widest rows drawn.
    std::vector<std::string> rows = numbered(300, "iiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiii");
    const std::string wide = "WWWWMMMMWWWWMMMMWWWW";
    std::string wide_letters;  // 16 Cyrillic Zhe, two bytes each
    for (int n = 0; n < 16; ++n) wide_letters += "\xD0\x96";
    rows.insert(rows.begin() + 120, wide);
    rows.insert(rows.begin() + 250, wide_letters);
    list->ReplaceAllItems(rows);
    show();
    const cell_fit plain = fit_of(list, 0);
    ASSERT_GT(plain.text_height, 0);
    for (const std::string& text : {wide, wide_letters, rows.front()}) {
        const long row = list->FindItem(0, wxString::FromUTF8(text));
        ASSERT_GE(row, 0);
        expect_drawn_whole(list, row, plain);
    }
}

TEST_F(lone_list, a_row_with_line_breaks_is_drawn_on_one_line_and_read_with_them) {
    const std::string broken = "Dentist at 9:30\nBring the insurance card\r\nand the letter";
    const std::string separated = "One line\xE2\x80\xA8" "another";
    list->ReplaceAllItems({"Lunch at 12:00", broken, separated, "Dentist at 9:30 Bring the insurance card and the letter"});
    show();
    const cell_fit plain = fit_of(list, 0);
    ASSERT_GT(plain.text_height, 0);
    for (const long row : {1L, 2L}) expect_drawn_whole(list, row, plain);
    // The line breaks take the room of a space: the row is as wide as its text on one line.
    EXPECT_NEAR(fit_of(list, 1).text_width, fit_of(list, 3).text_width, 8);

    // A screen reader reads the text as it is, breaks and all, and so do the screens.
    EXPECT_EQ(read_aloud(list, 1), broken);
    EXPECT_EQ(read_aloud(list, 2), separated);
    EXPECT_EQ(list->GetItemText(1).utf8_string(), broken);
}

TEST_F(lone_list, the_column_follows_the_widest_row_as_rows_change) {
    list->ReplaceAllItems(numbered(50, "a short row"));
    show();
    const int narrow = fit_of(list, 0).fitted_width;
    list->InsertItem(10, wxString::FromUTF8("\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E MMMMWWWWMMMMWWWW"));
    gui_test::pump_until([&] { return fit_of(list, 0).fitted_width != narrow; });
    until_lists_drawn(frame);
    const cell_fit wide = fit_of(list, 10);
    EXPECT_LE(wide.text_width, wide.column_width);
    EXPECT_LE(wide.text_width, wide.fitted_width);
    EXPECT_GT(wide.fitted_width, narrow);
}

struct in_sight_case {
    const char* name;
    bool fill_while_hidden;
    bool replace_all;
    long focus;
};

TEST_F(lone_list, the_focused_row_is_in_sight_however_the_list_was_filled_and_shown) {
    const in_sight_case cases[] = {
        {"filled row by row before it first shows", true, false, 180},
        {"filled in one step before it first shows", true, true, 199},
        {"refilled in one step while shown", false, true, 150},
        {"refilled row by row while shown", false, false, 90},
        {"refilled while hidden, then shown again", true, true, 3},
        {"refilled while hidden, far down, then shown again", true, false, 170},
    };
    bool shown_once = false;
    for (const in_sight_case& each : cases) {
        SCOPED_TRACE(each.name);
        if (each.fill_while_hidden) {
            panel->Hide();
            gui_test::pump(20);
        }
        const std::vector<std::string> rows = numbered(200, std::string(each.name));
        if (each.replace_all) {
            list->ReplaceAllItems(rows);
        } else {
            list->DeleteAllItems();
            for (const std::string& row : rows) list->InsertItem(list->GetItemCount(), row);
        }
        list->Focus(each.focus);
        list->Select(each.focus);
        if (each.fill_while_hidden) panel->Show();
        if (!shown_once) {
            show();
            shown_once = true;
        }
        frame->Layout();
        until_lists_drawn(frame);
        EXPECT_EQ(focused_row_out_of_sight(list), "");
    }
}

TEST_F(lone_list, the_focused_row_stays_in_sight_when_the_list_grows_smaller) {
    list->ReplaceAllItems(numbered(200, "row"));
    show();
    list->Focus(40);
    list->Select(40);
    until_lists_drawn(frame);
    ASSERT_EQ(focused_row_out_of_sight(list), "");
    frame->SetSize(500, 160);
    frame->Layout();
    until_lists_drawn(frame);
    EXPECT_EQ(focused_row_out_of_sight(list), "");
}

// The day view of a day whose event has a description of several lines.
class day_view_rows : public gui_test::window_fixture {
protected:
    void SetUp() override {
        gui_test::without_animations();
        window_fixture::SetUp();
    }
};

TEST_F(day_view_rows, an_event_with_a_line_break_is_drawn_on_one_line_and_read_whole) {
    {
        std::lock_guard lock(persk::events_mutex);
        persk::events = {dalvo::new_event(2024, 3, 1, 23, 30, "Work", persk::tlist[0], "Dentist\nBring the card",
                                          "None.", {false, false, false}, {}, "", "")};
    }
    window->fix_events_work = [] {};
    window->changescreen(persk::fake_event("Calendar."));
    window->changeyear(persk::fake_event("2024"));
    window->months->Focus(2);
    window->months->Select(2);
    window->days->Focus(0);
    window->days->Select(0);
    window->view_events(0);
    ASSERT_NE(window->a, nullptr);
    until_lists_drawn(window->apanel);
    long row = -1;
    for (long k = 0; k < window->a->GetItemCount(); ++k)
        if (window->a->GetItemText(k).Contains("\n")) row = k;
    ASSERT_GE(row, 0) << window->a->GetItemText(0).utf8_string();
    const cell_fit fit = fit_of(window->a, row);
    EXPECT_LE(fit.text_width, fit.column_width);
    EXPECT_LE(fit.text_height, fit.row_height);
    EXPECT_EQ(read_aloud(window->a, row), window->a->GetItemText(row).utf8_string());
    EXPECT_EQ(focused_row_out_of_sight(window->a), "");
}

}  // namespace
