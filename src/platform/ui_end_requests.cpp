#include "platform/end_requests.hpp"

#include <csignal>
#include <mutex>
#include <utility>

#include <X11/Xlib.h>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <wx/dialog.h>
#include <wx/toplevel.h>
#include <unistd.h>

namespace platform::end_requests {

namespace {

std::mutex mutex;
std::function<void(int, const char*)> signal_handler;
std::function<void()> display_lost;

struct watched {
    int number;
    const char* name;
};
constexpr watched signals[] = {{SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}, {SIGINT, "SIGINT"}};

// GLib's own handler only writes to a pipe that wakes the event loop; this runs from the loop.
gboolean heard(gpointer which) {
    std::function<void(int, const char*)> handler;
    {
        std::lock_guard lock(mutex);
        handler = signal_handler;
    }
    const auto* signal = static_cast<const watched*>(which);
    if (handler) handler(signal->number, signal->name);
    return G_SOURCE_CONTINUE;
}

int connection_lost(Display*) {
    std::function<void()> words;
    {
        std::lock_guard lock(mutex);
        words = display_lost;
    }
    try {
        if (words) words();
    } catch (...) {
    }
    // Xlib ends the process once this returns; the toolkit's handlers, which this one replaces,
    // would have ended it without a save.
    ::_exit(1);
}

}  // namespace

void on_signal(std::function<void(int number, const char* name)> handler) {
    static std::once_flag installed;
    {
        std::lock_guard lock(mutex);
        signal_handler = std::move(handler);
    }
    std::call_once(installed, [] {
        for (const watched& each : signals) g_unix_signal_add(each.number, heard, const_cast<watched*>(&each));
    });
}

void end_by_signal(int number) {
    std::signal(number, SIG_DFL);
    std::raise(number);
    ::_exit(128 + number);
}

void close_modal_dialogs() {
    // Native message and file dialogs run GTK's own loop (gtk_dialog_run).
    GList* windows = gtk_window_list_toplevels();
    for (GList* at = windows; at; at = at->next) {
        if (!GTK_IS_DIALOG(at->data)) continue;
        GtkWindow* window = GTK_WINDOW(at->data);
        if (gtk_widget_get_visible(GTK_WIDGET(window)) && gtk_window_get_modal(window))
            gtk_dialog_response(GTK_DIALOG(window), GTK_RESPONSE_DELETE_EVENT);
    }
    g_list_free(windows);
    // The toolkit's own dialogs run a loop of the toolkit's.
    for (wxWindow* top : wxTopLevelWindows) {
        auto* dialog = dynamic_cast<wxDialog*>(top);
        if (dialog && dialog->IsModal() && !GTK_IS_DIALOG(dialog->GetHandle())) dialog->EndModal(wxID_CANCEL);
    }
}

void on_display_loss(std::function<void()> last_words) {
    {
        std::lock_guard lock(mutex);
        display_lost = std::move(last_words);
    }
    // For every connection of the process: the toolkit has opened its own by now.
    XSetIOErrorHandler(connection_lost);
}

}  // namespace platform::end_requests
