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

// Replaces, in the field's own text `now`, only the characters that differ from `text`.
void replace_differing(wxTextCtrl* field, const wxString& now, const wxString& text) {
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
    if (auto* live = dynamic_cast<live_field*>(field)) {
        live->show(text);
        return;
    }
    const wxString now = field->GetValue();
    if (now != text) replace_differing(field, now, text);
}

live_field::live_field(wxWindow* parent) : wxTextCtrl(parent, wxID_ANY) {
    make_display_field(this);
#ifdef __WXGTK__
    // "map" reaches a widget as it and every window around it are shown, before it is drawn and
    // before it can take the focus.
    g_signal_connect(GetHandle(), "map", G_CALLBACK(+[](GtkWidget*, gpointer field) {
                         static_cast<live_field*>(field)->came_into_sight();
                     }),
                     this);
#endif
}

live_field::~live_field() {
#ifdef __WXGTK__
    if (GtkWidget* entry = GetHandle()) g_signal_handlers_disconnect_by_data(entry, this);
#endif
}

bool live_field::in_sight() const {
#ifdef __WXGTK__
    GtkWidget* entry = GetHandle();
    return entry && gtk_widget_get_mapped(entry);
#else
    return true;  // no signal tells of the field coming into sight: written at once
#endif
}

void live_field::show(const wxString& text) {
    if (GetValue() == text) return;
    if (!in_sight()) {
        kept_ = text;
        return;
    }
    kept_.reset();
    replace_differing(this, wxTextCtrl::GetValue(), text);
}

void live_field::when_shown(std::function<void()> bring_up_to_date) {
    bring_up_to_date_ = std::move(bring_up_to_date);
}

wxString live_field::GetValue() const {
    return kept_ ? *kept_ : wxTextCtrl::GetValue();
}

void live_field::DoSetValue(const wxString& value, int flags) {
    kept_.reset();
    wxTextCtrl::DoSetValue(value, flags);
}

void live_field::came_into_sight() {
    if (kept_) {
        const wxString text = *kept_;
        kept_.reset();
        const wxString now = wxTextCtrl::GetValue();
        if (now != text) replace_differing(this, now, text);
    }
    if (bring_up_to_date_) bring_up_to_date_();
}

}  // namespace platform
