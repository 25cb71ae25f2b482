// Whether the program can show windows at all.
#pragma once

namespace platform {

// Opens the display the window toolkit would use (the arguments may name one), and keeps it for
// the toolkit. False where none opens: no display, or one that no server answers. Starts no
// thread and prints nothing.
bool display_opens(int argc, char** argv);

}  // namespace platform
