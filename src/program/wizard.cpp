// The new-event wizard: entering it, going back to the date and time, and closing it unsaved.
#include "program/mywin.hpp"

void Mywin::nes(wxCommandEvent&) {
    // The wizard fills in the Events screen's lists and returns to it.
    build_screen("Events.");
    // The wizard is the one thing shown: an open sub-screen closes, and the screens hide.
    close_subscreens();
    hide_screens();
    persk::event_stage = 0;
    persk::event_temp.assign(11, persk::wizard_slot{0});
    new_event();
}

void Mywin::previous_event_screen(wxCommandEvent&) {
    persk::event_stage -= 1;
    retire_wizard_panel();
    new_event();
}

void Mywin::end_event(wxCommandEvent&) {
    close_wizard();
}

void Mywin::retire_wizard_panel() {
    if (!p2) return;
    wxPanel* going = p2;
    // Nothing may reach the controls of a panel that is going.
    p2 = nullptr;
    yrs = mns = dys = hrs = mins = nullptr;
    yrs2 = reps = ala = alac = nullptr;
    rm1 = rm2 = rm3 = nullptr;
    t1 = nullptr;
    // The close, the step back and the finish run inside a handler of one of the panel's own
    // controls (Enter in the description, a button, Alt+N or Alt+F in a list).
    retire_subscreen(going);
}

void Mywin::close_wizard() {
    retire_wizard_panel();
    // The wizard always returns to the Events screen, whichever screen it was entered from.
    persk::which.reset();
    changescreen(persk::fake_event("Events."));
    fill_events();
    change_view(persk::fake_event(focused_view()));
}
