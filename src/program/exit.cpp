// The one way the program ends.
#include "platform/http.hpp"
#include "platform/instance_lock.hpp"
#include "program/end.hpp"
#include "program/mywin.hpp"
#include "program/workers.hpp"

void Mywin::bind_exit(wxButton* button) {
    button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { endit(); });
}

void Mywin::endit() {
    if (ending_) return;  // a second close or "Exit!" during the end starts no second save
    ending_ = true;
    // A start made from now on waits for this end, then runs, rather than waking a copy that ends.
    platform::instance_lock::mark_ending();
    timer.Stop();
    timer2.Stop();
    // No service holds the end: requests in progress are cut off and no new one starts. A pull
    // cut short commits nothing; the save below writes what the user has.
    platform::http::end_requests();
    // A note being typed is kept, as a switch away from the editor keeps it.
    store_typed_notes(false);
    program::workers::start("save", save_work);
    // Workers waiting for window work are let go; what they asked for is dropped.
    close_ui_gate();
    // Open alerts end with the window: their boxes close and their threads stop their sounds.
    close_alerts();
    Hide();
    // The event loop ends; the start-up then waits for the save, loader and sync threads
    // and destroys the window (program::finish).
    program::leave_event_loop();
}

void Mywin::end_without_display(std::chrono::steady_clock::time_point deadline) {
    // What endit does apart from the window: the window, its timers and its alerts go with the
    // process, and a note being typed can no longer be read from its field.
    if (!ending_) {
        ending_ = true;
        platform::instance_lock::mark_ending();
        platform::http::end_requests();
        close_ui_gate();
        program::workers::start("save", save_work);
    }
    // A pull in progress may write events.dat after the save: its file is whole either way.
    if (!program::workers::wait_for({"save", "sync"}, deadline)) return;
    program::remove_own_pid();
    platform::instance_lock::release();
}
