// The start of the main window module: the application object, the data folder, a single copy,
// the settings, the main window, the loader, and the event loop.
#pragma once

class Mywin;

namespace program {

// Makes sure the toolkit's application object exists (the launcher's error box needs one too).
void ensure_application(int argc, char** argv);

// Starting the module: opens the sound output for the whole run, then runs main.
void start(int argc, char** argv);

// The whole run: returns at once when another copy runs (after waking it), else when the
// event loop has ended and every worker has finished.
void main(int argc, char** argv);

// The steps of main before its event loop. Returns the shown (or, with an argument, hidden)
// main window, or nullptr when another copy runs and was asked to show itself.
Mywin* begin(int argc, char** argv);

}  // namespace program
