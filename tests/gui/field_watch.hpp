// What a display field puts on the screen and tells a screen reader, read from GTK itself: the
// entry's own text, its writes, and the text-changed events of its accessible object, which the
// accessibility bridge sends on to a listening screen reader.
#pragma once

#include <string>

#include <wx/textctrl.h>

#include <gtk/gtk.h>

namespace gui_test {

// The text the field shows, whatever wx keeps for it.
inline std::string screen_text(wxTextCtrl* field) {
    return gtk_entry_get_text(GTK_ENTRY(field->GetHandle()));
}

class field_watch {
public:
    explicit field_watch(wxTextCtrl* field)
        : entry_(field->GetHandle()), accessible_(G_OBJECT(gtk_widget_get_accessible(entry_))) {
        written_ = g_signal_connect(entry_, "changed", G_CALLBACK(+[](GtkEditable*, gpointer counter) {
                                        ++*static_cast<int*>(counter);
                                    }),
                                    &writes_);
        told_ = g_signal_connect(accessible_, "text-changed", G_CALLBACK(+[](AtkObject*, gint, gint, gpointer counter) {
                                     ++*static_cast<int*>(counter);
                                 }),
                                 &text_changes_);
    }
    ~field_watch() {
        g_signal_handler_disconnect(entry_, written_);
        g_signal_handler_disconnect(accessible_, told_);
    }
    field_watch(const field_watch&) = delete;
    field_watch& operator=(const field_watch&) = delete;

    // Changes of the entry's text, however they were made.
    int writes() const { return writes_; }
    // Text-changed events (insertions and deletions) a screen reader would hear of.
    int text_changes() const { return text_changes_; }

private:
    GtkWidget* entry_;
    GObject* accessible_;
    gulong written_ = 0, told_ = 0;
    int writes_ = 0, text_changes_ = 0;
};

}  // namespace gui_test
