// A toolkit program with one data race of its own: a GLib timeout callback of ours writes a value
// that another thread of ours writes too, with nothing ordering the two. The race check's test
// runs it and expects ThreadSanitizer to report that race, under GLib's dispatch, and no other.
#include <glib.h>
#include <wx/app.h>

#include <atomic>
#include <thread>

namespace {

// Volatile: never read, its writes would otherwise be left out.
volatile int shared_value = 0;
// Only makes the other thread's write come first; relaxed, it orders nothing for the checker.
std::atomic<bool> other_wrote{false};
std::thread other;

__attribute__((noinline)) void planted_race_write() {
    while (!other_wrote.load(std::memory_order_relaxed)) std::this_thread::yield();
    shared_value = 2;
}

gboolean on_planted_timeout(gpointer) {
    planted_race_write();
    wxTheApp->ExitMainLoop();
    return G_SOURCE_REMOVE;
}

class planted_race_app : public wxApp {
public:
    bool OnInit() override {
        other = std::thread([] {
            shared_value = 1;
            other_wrote.store(true, std::memory_order_relaxed);
        });
        g_timeout_add(1, on_planted_timeout, nullptr);
        return true;
    }
    int OnExit() override {
        other.join();
        return wxApp::OnExit();
    }
};

}  // namespace

wxIMPLEMENT_APP(planted_race_app);
