#include "platform/display.hpp"

#include <vector>

#ifdef __WXGTK__
#include <gdk/gdk.h>
#endif

namespace platform {

bool display_opens([[maybe_unused]] int argc, [[maybe_unused]] char** argv) {
#ifdef __WXGTK__
    // GDK takes its own arguments out of the list: it works on a copy, as the toolkit reads the
    // same arguments again when it starts. The display it opens is the one the toolkit then uses.
    std::vector<char*> copy(argv, argv + argc);
    copy.push_back(nullptr);
    int count = argc;
    char** arguments = copy.data();
    return gdk_init_check(&count, &arguments);
#else
    return true;
#endif
}

}  // namespace platform
