// What a sighted user sees of a list: whether its focused row lies whole in the rows shown, below
// the column heading, read from where GTK itself puts the row and the heading.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtk/gtk.h>
#include <wx/window.h>

#include "gui/support/pump.hpp"
#include "platform/ui_list.hpp"

namespace gui_test {

// The lists shown in `parent`, at any depth.
inline void shown_lists(wxWindow* parent, std::vector<platform::report_list*>& found) {
    for (wxWindow* child : parent->GetChildren()) {
        if (!child->IsShown()) continue;
        if (auto* list = dynamic_cast<platform::report_list*>(child)) found.push_back(list);
        shown_lists(child, found);
    }
}

inline std::vector<platform::report_list*> shown_lists(wxWindow* parent) {
    std::vector<platform::report_list*> found;
    shown_lists(parent, found);
    return found;
}

// Counts the draws of a list's rows, so that a test reads them once they are on the screen.
class draw_counter {
public:
    explicit draw_counter(platform::report_list* list) : tree_(list->GtkGetTreeView()) {
        handler_ = g_signal_connect_after(tree_, "draw", G_CALLBACK(on_draw), this);
    }
    ~draw_counter() {
        if (GTK_IS_WIDGET(tree_)) g_signal_handler_disconnect(tree_, handler_);
    }
    draw_counter(const draw_counter&) = delete;
    draw_counter& operator=(const draw_counter&) = delete;
    long draws() const { return draws_; }

private:
    static gboolean on_draw(GtkWidget*, cairo_t*, draw_counter* self) {
        ++self->draws_;
        return FALSE;
    }
    GtkWidget* tree_;
    gulong handler_ = 0;
    long draws_ = 0;
};

// Scrolls land at once rather than glide there, so that a list is read where it ends up.
inline void without_animations() {
    g_object_set(gtk_settings_get_default(), "gtk-enable-animations", FALSE, nullptr);
}

// Lets every shown list of `panel` be laid out and drawn, and the toolkit settle after it.
inline void until_lists_drawn(wxWindow* panel) {
    const std::vector<platform::report_list*> lists = shown_lists(panel);
    std::vector<std::unique_ptr<draw_counter>> counters;
    for (platform::report_list* list : lists) counters.push_back(std::make_unique<draw_counter>(list));
    panel->Refresh();
    pump_until([&] {
        for (const auto& counter : counters)
            if (counter->draws() == 0) return false;
        return true;
    });
    pump(100);  // a layout that follows the first draw (a window that grows) is drawn as well
}

// Empty when the list's focused row lies whole below the heading and above the list's bottom
// edge, else where it lies.
inline std::string focused_row_out_of_sight(platform::report_list* list) {
    const long row = list->GetFocusedItem();
    if (row < 0) return {};
    GtkTreeView* tree = GTK_TREE_VIEW(list->GtkGetTreeView());
    const std::string who = "list \"" + list->GetName().utf8_string() + "\" row " + std::to_string(row) + " of " +
                            std::to_string(list->GetItemCount());
    if (!gtk_widget_get_mapped(GTK_WIDGET(tree))) return who + ": the list is not on screen";
    GtkTreePath* path = gtk_tree_path_new_from_indices(static_cast<int>(row), -1);
    GdkRectangle cell{};
    gtk_tree_view_get_background_area(tree, path, nullptr, &cell);
    gtk_tree_path_free(path);
    // The rows begin right below the heading, in the tree view's own pixels.
    int x = 0, rows_top = 0, row_top = 0;
    gtk_tree_view_convert_bin_window_to_widget_coords(tree, 0, 0, &x, &rows_top);
    gtk_tree_view_convert_bin_window_to_widget_coords(tree, cell.x, cell.y, &x, &row_top);
    int heading_bottom = 0;
    if (gtk_tree_view_get_headers_visible(tree) && gtk_tree_view_get_n_columns(tree) > 0) {
        GtkWidget* heading = gtk_tree_view_column_get_button(gtk_tree_view_get_column(tree, 0));
        heading_bottom = heading ? gtk_widget_get_allocated_height(heading) : 0;
    }
    const int view_bottom = gtk_widget_get_allocated_height(GTK_WIDGET(tree));
    const std::string where = ": row at " + std::to_string(row_top) + ".." + std::to_string(row_top + cell.height) +
                              ", heading to " + std::to_string(heading_bottom) + ", rows from " +
                              std::to_string(rows_top) + " to " + std::to_string(view_bottom);
    if (cell.height <= 0) return who + ": the row has no height" + where;
    if (row_top < std::max(rows_top, heading_bottom)) return who + ": above the rows shown or under the heading" + where;
    if (row_top + cell.height > view_bottom) return who + ": below the rows shown" + where;
    return {};
}

}  // namespace gui_test
