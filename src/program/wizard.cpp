// The new-event wizard.
#include "program/mywin.hpp"

void Mywin::nes(wxCommandEvent&) {
    for (wxPanel* panel : {mainpanel, timepanel, calendarpanel, eventspanel, settingspanel}) panel->Hide();
    persk::event_stage = 0;
    persk::event_temp.assign(11, persk::wizard_slot{0});
}
