// Keeping a list's focused row in sight. GTK works a scroll out from the view's present size and
// place. A list on a hidden screen, or one not yet laid out, still has its old size (or none), so
// a scroll asked for then puts the row under the heading or above the rows shown. The scroll is
// therefore made when GTK says the view is on screen (map) and whenever it gives the view a new
// height (size-allocate), and at once only while the view is on screen already.
#include "platform/ui_list.hpp"

#include <algorithm>

#ifdef __WXGTK__
#include <gtk/gtk.h>
#endif

namespace platform {

void report_list::watch_view() {
#ifdef __WXGTK__
    // wx disconnects every handler whose data is the control before it is destroyed.
    GtkWidget* tree = GtkGetTreeView();
    g_signal_connect_after(tree, "map", G_CALLBACK(on_view_mapped), this);
    g_signal_connect_after(tree, "size-allocate", G_CALLBACK(on_view_sized), this);
#endif
}

void report_list::EnsureVisible(long index) {
    if (index < 0 || index >= GetItemCount()) return;
    wanted_in_view_ = index;
    scroll_pending_ = true;
    keep_in_view();
}

void report_list::on_view_mapped(void*, void* self) {
    auto* list = static_cast<report_list*>(self);
    // Shown again: its rows may have changed while it was hidden, and the focused row goes on
    // screen with it (or the row asked for while it was hidden).
    if (!list->scroll_pending_) list->wanted_in_view_ = -1;
    list->scroll_pending_ = true;
    list->keep_in_view();
}

void report_list::on_view_sized(void*, void* allocation, void* self) {
#ifdef __WXGTK__
    auto* list = static_cast<report_list*>(self);
    const int height = static_cast<GdkRectangle*>(allocation)->height;
    if (height != list->sized_height_) {
        list->sized_height_ = height;
        if (!list->scroll_pending_) list->wanted_in_view_ = -1;
        list->scroll_pending_ = true;
    }
    list->keep_in_view();
#else
    (void)allocation;
    (void)self;
#endif
}

void report_list::keep_in_view() {
#ifdef __WXGTK__
    if (!scroll_pending_) return;
    GtkWidget* tree = GtkGetTreeView();
    // Not on screen yet, or not laid out: the map or the allocation to come makes the scroll.
    if (!gtk_widget_get_mapped(tree) || sized_height_ <= 1) return;
    scroll_pending_ = false;
    const long count = GetItemCount();
    // The row asked for, else the focused one.
    const long row = wanted_in_view_ >= 0 && wanted_in_view_ < count ? wanted_in_view_ : GetFocusedItem();
    wanted_in_view_ = -1;
    if (row < 0 || row >= count || GetColumnCount() == 0) return;
    // Straight to GTK: wx repeats the scroll at the next idle time, when the rows may be gone,
    // and GTK rejects a scroll in an empty list. The row's place is given exactly: where it is,
    // when it is in sight; else at the top or the bottom edge, whichever is nearer. GTK delays
    // a scroll while it has rows to measure, and a delayed scroll without a place (the one it
    // makes itself for a cursor put down) can leave the row out of sight.
    GtkTreePath* path = gtk_tree_path_new_from_indices(static_cast<int>(row), -1);
    GdkRectangle cell{};
    GdkRectangle shown{};
    gtk_tree_view_get_background_area(GTK_TREE_VIEW(tree), path, nullptr, &cell);
    gtk_tree_view_get_visible_rect(GTK_TREE_VIEW(tree), &shown);
    float place = 0;  // 0 at the top edge, 1 at the bottom edge
    if (cell.height <= 0) {
        place = row == 0 ? 0 : 1;  // not measured yet: it is reached from the top
    } else if (shown.height > cell.height && cell.y >= 0) {
        // cell.y counts from the first row in sight.
        place = std::min(1.0F, static_cast<float>(cell.y) / static_cast<float>(shown.height - cell.height));
    }
    gtk_tree_view_scroll_to_cell(GTK_TREE_VIEW(tree), path, nullptr, TRUE, place, 0);
    gtk_tree_path_free(path);
#else
    if (scroll_pending_ && wanted_in_view_ >= 0 && wanted_in_view_ < GetItemCount()) {
        wxDataViewCtrl::EnsureVisible(RowToItem(wanted_in_view_));
    }
    scroll_pending_ = false;
#endif
}

}  // namespace platform
