#include "platform/display_field.hpp"

#include <wx/textctrl.h>

#ifdef __WXGTK__
#include <gtk/gtk.h>
#endif

namespace platform {

namespace {

#ifdef __WXGTK__
// GTK selects an entry's whole text when it takes the focus; a screen reader then reads only the
// selected text, and the next rewrite deletes that selection ("Selection deleted.").
void grab_focus_without_selecting(GtkWidget* entry, gpointer) {
    g_signal_stop_emission_by_name(entry, "grab-focus");
    gtk_entry_grab_focus_without_selecting(GTK_ENTRY(entry));
}
#endif

bool vertical_arrow(int code) {
    return code == WXK_UP || code == WXK_DOWN || code == WXK_NUMPAD_UP || code == WXK_NUMPAD_DOWN;
}

}  // namespace

void make_display_field(wxTextCtrl* field) {
#ifdef __WXGTK__
    if (GtkWidget* entry = field->GetHandle(); entry && GTK_IS_ENTRY(entry)) {
        g_signal_connect(entry, "grab-focus", G_CALLBACK(grab_focus_without_selecting), nullptr);
    }
#endif
    // A single line has nowhere to go up or down; left alone, the toolkit moves the focus.
    field->Bind(wxEVT_KEY_DOWN, [](wxKeyEvent& key) {
        if (!vertical_arrow(key.GetKeyCode())) key.Skip();
    });
}

void show_text(wxTextCtrl* field, const wxString& text) {
    const wxString now = field->GetValue();
    if (now == text) return;
#ifdef __WXGTK__
    if (GtkWidget* entry = field->GetHandle(); entry && GTK_IS_EDITABLE(entry)) {
        // Positions count characters, as wxString's do here.
        size_t head = 0;
        while (head < now.length() && head < text.length() && now[head] == text[head]) ++head;
        size_t tail = 0;
        while (tail < now.length() - head && tail < text.length() - head &&
               now[now.length() - 1 - tail] == text[text.length() - 1 - tail]) {
            ++tail;
        }
        GtkEditable* editable = GTK_EDITABLE(entry);
        gtk_editable_delete_text(editable, static_cast<gint>(head), static_cast<gint>(now.length() - tail));
        const wxString middle = text.Mid(head, text.length() - head - tail);  // outlives its UTF-8
        const wxScopedCharBuffer added = middle.utf8_str();
        gint at = static_cast<gint>(head);
        gtk_editable_insert_text(editable, added.data(), static_cast<gint>(added.length()), &at);
        return;
    }
#endif
    field->ChangeValue(text);
}

}  // namespace platform
