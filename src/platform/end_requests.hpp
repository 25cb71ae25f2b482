// The ways a desktop ends a program from outside: a termination signal (SIGTERM at a shutdown, a
// logout or a kill, SIGHUP when its terminal closes, SIGINT for Ctrl+C) and the loss of the
// display at the end of an X session.
#pragma once

#include <functional>

namespace platform::end_requests {

// From now on SIGTERM, SIGHUP and SIGINT no longer end the process by themselves: each calls
// `handler` with the signal's number and name, on the toolkit thread from its event loop (the
// signal itself only wakes the loop). A later call replaces the handler.
void on_signal(std::function<void(int number, const char* name)> handler);

// Ends the process by signal `number` as if no handler had been installed.
[[noreturn]] void end_by_signal(int number);

// Answers every modal question on screen (message boxes, file dialogs, prompts) as its close box
// would, so that the event loops they run end. Toolkit thread only.
void close_modal_dialogs();

// Calls `last_words` when the connection to the display is lost, on the thread that met the loss,
// in place of the toolkit's own end; the process then ends with status 1. `last_words` must not
// call the toolkit: its connection is gone and its locks may be held. A later call replaces it.
void on_display_loss(std::function<void()> last_words);

}  // namespace platform::end_requests
