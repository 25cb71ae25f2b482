// A toolkit program with one leak of its own: a handler, called by the event loop from a GLib
// idle callback, allocates a block and forgets it. The leak check's test runs it and expects
// LeakSanitizer to report that block, and nothing of the libraries' own.
#include <glib.h>
#include <wx/app.h>

#include <cstddef>

namespace {

constexpr std::size_t planted_bytes = 4242;

// Keeps the compiler from dropping the allocation.
char* volatile last_block = nullptr;

__attribute__((noinline)) void planted_leak_handler() {
    char* block = new char[planted_bytes];
    block[0] = 1;
    last_block = block;
    last_block = nullptr;
}

gboolean on_idle(gpointer) {
    planted_leak_handler();
    wxTheApp->ExitMainLoop();
    return G_SOURCE_REMOVE;
}

class planted_leak_app : public wxApp {
public:
    bool OnInit() override {
        g_idle_add(on_idle, nullptr);
        return true;
    }
};

}  // namespace

wxIMPLEMENT_APP(planted_leak_app);
