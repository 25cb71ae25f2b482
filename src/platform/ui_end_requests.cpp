#include "platform/end_requests.hpp"

#include <csignal>
#include <mutex>
#include <utility>

#include <X11/Xlib.h>
#include <glib-unix.h>
#include <unistd.h>

namespace platform::end_requests {

namespace {

std::mutex mutex;
std::function<void(const char*)> signal_handler;
std::function<void()> display_lost;

struct watched {
    int number;
    const char* name;
};
constexpr watched signals[] = {{SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}, {SIGINT, "SIGINT"}};

// GLib's own handler only writes to a pipe that wakes the event loop; this runs from the loop.
gboolean heard(gpointer which) {
    std::function<void(const char*)> handler;
    {
        std::lock_guard lock(mutex);
        handler = signal_handler;
    }
    if (handler) handler(static_cast<const watched*>(which)->name);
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

void on_signal(std::function<void(const char* name)> handler) {
    static std::once_flag installed;
    {
        std::lock_guard lock(mutex);
        signal_handler = std::move(handler);
    }
    std::call_once(installed, [] {
        for (const watched& each : signals) g_unix_signal_add(each.number, heard, const_cast<watched*>(&each));
    });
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
