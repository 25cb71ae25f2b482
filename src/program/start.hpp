// The start of the main window module: the application object, the data folder, a single copy,
// the settings, the main window, the loader, and the event loop.
#pragma once

#include <chrono>

class Mywin;

namespace platform {
class output_check;
}

namespace program {

// Makes sure the toolkit's application object exists (the launcher's error box needs one too).
void ensure_application(int argc, char** argv);
// Ends the application object and the toolkit (nothing when none exists).
void end_application();

// Starting the module: checks that the sound output opens while main starts; a start whose
// check fails ends with the check's error before the window shows.
void start(int argc, char** argv);

// The whole run: returns at once when another copy runs (after waking it), else when the
// event loop has ended and every worker has finished.
void main(int argc, char** argv, platform::output_check* sound_check = nullptr);

// The steps of main before its event loop. Returns the shown (or, with an argument, hidden)
// main window, or nullptr when another copy runs and was asked to show itself. `sound_check`,
// when given, is waited for once the window is made and before it shows.
Mywin* begin(int argc, char** argv, platform::output_check* sound_check = nullptr);

// How long a start waits for a copy that is ending before it gives up (a minute unless set).
void wait_for_an_ending_copy_at_most(std::chrono::milliseconds longest);

}  // namespace program
