#include "platform/text_box.hpp"

#include <wx/textctrl.h>

#ifdef __WXGTK__
#include <gtk/gtk.h>
#endif

namespace platform {

void keep_caret_at_start(wxTextCtrl* box) {
    box->SetInsertionPoint(0);
    // Moved back while nobody reads the box: a screen reader ignores the move of a control that
    // has just lost the focus.
    box->Bind(wxEVT_KILL_FOCUS, [box](wxFocusEvent& event) {
        event.Skip();
        box->SetInsertionPoint(0);
    });
}

void replace_text(wxTextCtrl* box, const wxString& text) {
#ifdef __WXGTK__
    if (GtkWidget* view = box->GetConnectWidget(); view && GTK_IS_TEXT_VIEW(view)) {
        GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(view));
        // The new text goes in behind the old, which then goes: an insertion point at the start
        // stays there throughout, where the toolkit's own rewrite would move it to the end of the
        // new text and back.
        GtkTextIter end;
        gtk_text_buffer_get_end_iter(buffer, &end);
        const gint old_length = gtk_text_iter_get_offset(&end);
        const wxScopedCharBuffer utf8 = text.utf8_str();
        gtk_text_buffer_insert(buffer, &end, utf8.data(), static_cast<gint>(utf8.length()));
        GtkTextIter start;
        GtkTextIter old_end;
        gtk_text_buffer_get_start_iter(buffer, &start);
        gtk_text_buffer_get_iter_at_offset(buffer, &old_end, old_length);
        gtk_text_buffer_delete(buffer, &start, &old_end);
        return;
    }
#endif
    box->ChangeValue(text);
}

}  // namespace platform
