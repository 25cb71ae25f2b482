// Telling a screen reader of a change that moved no focus. GTK 3 has no announcement of its own;
// a screen reader speaks a new description of the object it is on, which in a list is the focused
// row's cell.
#include "platform/ui_list.hpp"

#ifdef __WXGTK__
#include <gtk/gtk.h>
#endif

namespace platform {

void report_list::Announce(const wxString& message) {
#ifdef __WXGTK__
    forget_announcement();
    const long row = GetFocusedItem();
    AtkObject* table = gtk_widget_get_accessible(GtkGetTreeView());
    if (row < 0 || !table || !ATK_IS_TABLE(table)) return;
    AtkObject* cell = atk_table_ref_at(ATK_TABLE(table), static_cast<int>(row), 0);
    if (!cell) return;
    // A first description is set without telling anyone: start from an empty one.
    if (!atk_object_get_description(cell)) atk_object_set_description(cell, "");
    atk_object_set_description(cell, message.utf8_str());
    announced_cell_ = cell;  // the reference is kept until the message is taken back
#else
    (void)message;
#endif
}

void report_list::forget_announcement() {
#ifdef __WXGTK__
    if (!announced_cell_) return;
    auto* cell = static_cast<AtkObject*>(announced_cell_);
    announced_cell_ = nullptr;
    // The row says no more than its text once the focus has moved on.
    atk_object_set_description(cell, "");
    g_object_unref(cell);
#endif
}

}  // namespace platform
