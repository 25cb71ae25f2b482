// Text typed into a list, from every source a key can give it: the input method's committed text,
// character events, and the key-downs that wxGTK gives letters beyond Latin-1 without any
// character event. And the focused row's place on the screen, for a menu asked for by a key.
#include <algorithm>

#include "platform/ui_list.hpp"

#ifdef __WXGTK__
#include <gtk/gtk.h>
#endif

namespace platform {

namespace {

bool is_control(char32_t c) {
    return c < U' ' || (c >= 0x7F && c < 0xA0);
}

}  // namespace

bool report_list::type_character(char32_t typed, std::uint32_t time_ms) {
    if (is_control(typed)) return false;
    // A space as the first key keeps its own effect.
    if (typed == U' ' && !typed_.continues(time_ms)) return false;
    const auto& prefix = typed_.add(typed, time_ms);
    const long row = row_for_typed(ItemTexts(), GetFocusedItem(), prefix);
    if (row < 0) return true;
    // As an arrow key would: the row is focused, shown and reported.
    Focus(row);
    Select(row);
    return true;
}

void report_list::on_char(wxKeyEvent& key) {
    const wxChar32 typed = key.GetUnicodeKey();
    // Control characters and keys with Ctrl or Alt keep their usual effect.
    if (typed == WXK_NONE || typed == WXK_DELETE || (key.GetModifiers() & ~wxMOD_SHIFT) != 0 ||
        !type_character(static_cast<char32_t>(typed), static_cast<std::uint32_t>(key.GetTimestamp()))) {
        key.Skip();
    }
}

void report_list::on_key_up(wxKeyEvent& key) {
    // A composition may end on a key's release (Ctrl+Shift let go after a character's code).
    if (input_method_composing() && input_method_took_key()) return;
    key.Skip();
}

void report_list::on_kill_focus(wxFocusEvent& event) {
    event.Skip();
#ifdef __WXGTK__
    if (!input_method_) return;
    auto* context = static_cast<GtkIMContext*>(input_method_);
    gtk_im_context_focus_out(context);
    gtk_im_context_reset(context);
    composing_ = false;
#endif
}

#ifdef __WXGTK__

void report_list::start_input_method() {
    GtkIMContext* context = gtk_im_multicontext_new();
    // Nothing is drawn in the list while composing: the input method shows it itself.
    gtk_im_context_set_use_preedit(context, FALSE);
    input_method_ = context;
    g_signal_connect(context, "commit", G_CALLBACK(+[](GtkIMContext*, const char* text, report_list* list) {
                         list->committed_ = true;
                         list->composing_ = false;
                         for (const char* at = text; at && *at; at = g_utf8_next_char(at)) {
                             list->type_character(static_cast<char32_t>(g_utf8_get_char(at)), list->last_key_ms_);
                         }
                     }),
                     this);
    GtkWidget* tree = GtkGetTreeView();
    const auto client = +[](GtkWidget* widget, report_list* list) {
        gtk_im_context_set_client_window(static_cast<GtkIMContext*>(list->input_method_),
                                         gtk_widget_get_realized(widget) ? gtk_widget_get_window(widget) : nullptr);
    };
    g_signal_connect_after(tree, "realize", G_CALLBACK(client), this);
    g_signal_connect(tree, "unrealize", G_CALLBACK(+[](GtkWidget*, report_list* list) {
                         gtk_im_context_set_client_window(static_cast<GtkIMContext*>(list->input_method_), nullptr);
                     }),
                     this);
    if (gtk_widget_get_realized(tree)) client(tree, this);
}

void report_list::stop_input_method() {
    if (!input_method_) return;
    auto* context = static_cast<GtkIMContext*>(input_method_);
    g_signal_handlers_disconnect_by_data(context, this);
    g_signal_handlers_disconnect_by_data(GtkGetTreeView(), this);
    gtk_im_context_set_client_window(context, nullptr);
    g_object_unref(context);
    input_method_ = nullptr;
}

bool report_list::input_method_took_key() {
    if (!input_method_) return false;
    // The key being handled, as GTK gave it; a key event made by code has none.
    GdkEvent* event = gtk_get_current_event();
    if (!event) return false;
    bool took = false;
    if (event->type == GDK_KEY_PRESS || event->type == GDK_KEY_RELEASE) {
        committed_ = false;
        took = gtk_im_context_filter_keypress(static_cast<GtkIMContext*>(input_method_), &event->key);
        // A key taken without text is part of a composition; a key refused ends any.
        if (event->type == GDK_KEY_PRESS || took) composing_ = took && !committed_;
    }
    gdk_event_free(event);
    return took;
}

bool report_list::input_method_composing() const {
    if (!input_method_) return false;
    if (composing_) return true;
    gchar* shown = nullptr;
    gtk_im_context_get_preedit_string(static_cast<GtkIMContext*>(input_method_), &shown, nullptr, nullptr);
    const bool some = shown && *shown;
    g_free(shown);
    return some;
}

wxPoint report_list::focused_row_point() {
    GtkTreeView* tree = GTK_TREE_VIEW(GtkGetTreeView());
    GdkWindow* rows = gtk_tree_view_get_bin_window(tree);
    const long row = GetFocusedItem();
    if (!rows || row < 0) return ClientToScreen(wxPoint(0, 0));
    GtkTreePath* path = gtk_tree_path_new_from_indices(static_cast<int>(row), -1);
    GdkRectangle area{};
    gtk_tree_view_get_background_area(tree, path, nullptr, &area);
    gtk_tree_path_free(path);
    // Half a row in from the row's left edge, at its middle, kept within the rows shown.
    const int height = gdk_window_get_height(rows);
    const int width = gdk_window_get_width(rows);
    const int y = std::clamp(area.y + area.height / 2, 0, std::max(height - 1, 0));
    const int x = std::clamp(area.x + area.height / 2, 0, std::max(width - 1, 0));
    int left = 0, top = 0;
    gdk_window_get_origin(rows, &left, &top);
    return wxPoint(left + x, top + y);
}

#else

void report_list::start_input_method() {}
void report_list::stop_input_method() {}
bool report_list::input_method_took_key() { return false; }
bool report_list::input_method_composing() const { return false; }

wxPoint report_list::focused_row_point() {
    const wxRect shown = GetItemRect(GetCurrentItem());
    return ClientToScreen(shown.IsEmpty() ? wxPoint(0, 0) : wxPoint(shown.x + shown.height / 2, shown.y + shown.height / 2));
}

#endif

}  // namespace platform
