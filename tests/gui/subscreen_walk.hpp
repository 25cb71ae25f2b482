// Every screen and sub-screen of the main window, how a user opens it, and which panels the
// window holds meanwhile: shared by the tests of what is shown and of how it is laid out.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/panel.h>

#include "dalvo/event_record.hpp"
#include "persk/fake_event.hpp"
#include "persk/persk.hpp"
#include "program/mywin.hpp"

namespace gui_test {

struct shown_place {
    std::string name;
    // Opens it from a fresh start of its screen, as the user's key or button would.
    std::function<void(Mywin&)> open;
    // The panel that must be the one shown once it is open.
    std::function<wxWindow*(const Mywin&)> panel;
};

inline void show_screen(Mywin& w, const std::string& name) {
    persk::which.reset();
    w.changescreen(persk::fake_event(name));
}

// One stored event, so that the Events screen has a row to open.
inline void store_one_event() {
    std::lock_guard lock(persk::events_mutex);
    persk::events = {dalvo::new_event(2024, 3, 1, 9, 30, "Work", persk::tlist[0], "Dentist", "None.",
                                      {false, false, false}, {}, "", "")};
}

// The five screens, then every sub-screen. The calendar picker needs a signed-in Google account
// with a calendar (persk::gao), which the caller provides.
inline std::vector<shown_place> every_place() {
    wxCommandEvent click;
    std::vector<shown_place> places;
    for (size_t k = 0; k < persk::screens.size(); ++k) {
        const std::string name = persk::screens[k];
        places.push_back({name, [name](Mywin& w) { show_screen(w, name); },
                          [k](const Mywin& w) -> wxWindow* {
                              wxPanel* const panels[] = {w.mainpanel, w.timepanel, w.calendarpanel, w.eventspanel,
                                                         w.settingspanel};
                              return panels[k];
                          }});
    }
    places.push_back({"add a clock",
                      [click](Mywin& w) mutable {
                          show_screen(w, "Clock.");
                          w.addclock(click);
                      },
                      [](const Mywin& w) -> wxWindow* { return w.temppanel; }});
    places.push_back({"stopwatch",
                      [click](Mywin& w) mutable {
                          show_screen(w, "Clock.");
                          w.stopwatch(click);
                      },
                      [](const Mywin& w) -> wxWindow* { return w.stopwatchpanel; }});
    places.push_back({"alarms and timers",
                      [](Mywin& w) {
                          show_screen(w, "Clock.");
                          w.alarmsscreen(0);
                      },
                      [](const Mywin& w) -> wxWindow* { return w.alarmpanel; }});
    places.push_back({"add alarm",
                      [click](Mywin& w) mutable {
                          show_screen(w, "Clock.");
                          w.alarmsscreen(0);
                          w.addalarm(click);
                      },
                      [](const Mywin& w) -> wxWindow* { return w.alarmpanel; }});
    places.push_back({"add timer",
                      [click](Mywin& w) mutable {
                          show_screen(w, "Clock.");
                          w.alarmsscreen(0);
                          w.addtimer(click);
                      },
                      [](const Mywin& w) -> wxWindow* { return w.alarmpanel; }});
    places.push_back({"calendar picker",
                      [](Mywin& w) {
                          show_screen(w, "Settings.");
                          w.calendar_edit("google");
                      },
                      [](const Mywin& w) -> wxWindow* { return w.temp; }});
    places.push_back({"day view",
                      [](Mywin& w) {
                          show_screen(w, "Calendar.");
                          w.view_events(0);
                      },
                      [](const Mywin& w) -> wxWindow* { return w.apanel; }});
    places.push_back({"notes editor",
                      [click](Mywin& w) mutable {
                          show_screen(w, "Calendar.");
                          w.view_events(0);
                          w.managenotes(click);
                      },
                      [](const Mywin& w) -> wxWindow* { return w.apanel; }});
    places.push_back({"event information",
                      [](Mywin& w) {
                          store_one_event();
                          show_screen(w, "Events.");
                          w.change_view(std::string("Date View."));
                          platform::list_event row(platform::LIST_ROW_ACTIVATED, w.events->GetId());
                          row.SetIndex(0);
                          row.SetText(w.events->GetItemText(0));
                          w.show_event(row);
                      },
                      [](const Mywin& w) -> wxWindow* { return w.lam; }});
    places.push_back({"wizard date and time",
                      [click](Mywin& w) mutable {
                          show_screen(w, "Main Screen.");
                          w.nes(click);
                      },
                      [](const Mywin& w) -> wxWindow* { return w.p2; }});
    places.push_back({"wizard details",
                      [click](Mywin& w) mutable {
                          show_screen(w, "Main Screen.");
                          w.nes(click);
                          w.next_event_screen(click);
                      },
                      [](const Mywin& w) -> wxWindow* { return w.p2; }});
    return places;
}

// The window's panels that are not on their way out.
inline std::vector<wxWindow*> live_panels(const Mywin& w) {
    std::vector<wxWindow*> found;
    for (wxWindow* child : w.GetChildren()) {
        if (!dynamic_cast<wxPanel*>(child)) continue;
        if (child->IsBeingDeleted() || wxTheApp->IsScheduledForDestruction(child) || w.retired(child)) continue;
        found.push_back(child);
    }
    return found;
}

inline std::vector<wxWindow*> shown_panels(const Mywin& w) {
    std::vector<wxWindow*> found;
    for (wxWindow* panel : live_panels(w))
        if (panel->IsShown()) found.push_back(panel);
    return found;
}

// The panels the window knows it holds: the five screens and the open sub-screens.
inline std::vector<wxWindow*> known_panels(const Mywin& w) {
    std::vector<wxWindow*> known{w.mainpanel, w.timepanel, w.calendarpanel, w.eventspanel, w.settingspanel};
    for (wxWindow* open : {static_cast<wxWindow*>(w.temppanel), static_cast<wxWindow*>(w.stopwatchpanel),
                           static_cast<wxWindow*>(w.alarmpanel), static_cast<wxWindow*>(w.temp),
                           static_cast<wxWindow*>(w.apanel), static_cast<wxWindow*>(w.lam),
                           static_cast<wxWindow*>(w.p2)})
        if (open) known.push_back(open);
    return known;
}

}  // namespace gui_test
