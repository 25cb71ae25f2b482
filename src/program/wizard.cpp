// The new-event wizard: entering it, going back to the date and time, and closing it unsaved.
#include "program/mywin.hpp"

void Mywin::nes(wxCommandEvent&) {
    // Only the five screens: a sub-screen open at this moment stays shown beside the wizard.
    for (wxPanel* panel : {mainpanel, timepanel, calendarpanel, eventspanel, settingspanel}) panel->Hide();
    persk::event_stage = 0;
    persk::event_temp.assign(11, persk::wizard_slot{0});
    new_event();
}

void Mywin::previous_event_screen(wxCommandEvent&) {
    persk::event_stage -= 1;
    p2->Destroy();
    new_event();
}

void Mywin::end_event(wxCommandEvent&) {
    close_wizard();
}

void Mywin::close_wizard() {
    p2->Destroy();
    // The wizard always returns to the Events screen, whichever screen it was entered from.
    persk::which.reset();
    changescreen(persk::fake_event("Events."));
    fill_events();
    change_view(persk::fake_event(focused_view()));
}
