// Merivane: the program the user starts.
#include <cstdlib>

#include "launcher/launch.hpp"
#include "platform/memory.hpp"

int main(int argc, char** argv) {
    // Before any thread or toolkit allocation: the bounds hold for the whole run.
    platform::memory::bound_heap();
    // Nothing here draws with OpenGL; without this GTK maps the GL driver of an X server that
    // has GLX (tens of megabytes) at start. A value the user set stays.
    setenv("GDK_GL", "disable", 0);
    return launcher::launch(argc, argv, launcher::program_steps());
}
