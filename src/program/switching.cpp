// Moving between the five screens, and the keyboard shortcuts of each.
#include <algorithm>
#include <vector>

#include <wx/app.h>
#include <wx/sizer.h>

#include "platform/accessible.hpp"
#include "program/mywin.hpp"

namespace {

struct screen {
    const char* name;
    wxPanel* panel;
    platform::report_list* list;
};

// What the toolkit does for a window and everything in it when it is next idle: above all, it
// gives the windows their keyboard (Tab) order, and the lists their own set-up.
void settle(wxWindow* window) {
    window->OnInternalIdle();
    for (wxWindow* child : window->GetChildren()) settle(child);
}

}  // namespace

platform::report_list* Mywin::make_screen_list(wxWindow* panel, int own_row) {
    auto* list = new platform::report_list(panel, -1, 0, "Screen Selection.");
    list->InsertColumn(0, "Screen Selection.");
    for (size_t row = 0; row < persk::screens.size(); ++row) {
        list->InsertItem(static_cast<long>(row), program::wx(persk::screens[row]));
    }
    list->Focus(own_row);
    list->Select(own_row);
    // Bound only now, so selecting the screen's own row above switches nothing.
    list->Bind(platform::LIST_ROW_SELECTED, [this](platform::list_event& event) { changescreen(event); });
    return list;
}

void Mywin::fill_window_with(wxWindow* panel) {
    if (GetSizer() && !panel->GetContainingSizer()) GetSizer()->Add(panel, 1, wxEXPAND);
}

void Mywin::hide_screens() {
    for (wxPanel* panel : {mainpanel, timepanel, calendarpanel, eventspanel, settingspanel}) {
        if (panel) panel->Hide();
    }
}

void Mywin::changescreen_to(const std::string& name) {
    build_screen(name);
    if (persk::which == name) return;
    persk::which = name;
    // Exactly one screen or sub-screen is shown: whatever sub-screen is open closes.
    close_subscreens();
    wxWindow* focus_before = FindFocus();
    const screen screens[] = {
        {"Main Screen.", mainpanel, info1}, {"Clock.", timepanel, info2},     {"Calendar.", calendarpanel, info3},
        {"Events.", eventspanel, info4},    {"Settings.", settingspanel, info5},
    };
    for (const screen& each : screens) {
        if (each.panel) each.panel->Hide();
    }
    for (long k = 0; k < 5; ++k) {
        if (screens[k].name != name) continue;
        wxPanel* panel = screens[k].panel;
        fill_window_with(panel);
        panel->Layout();
        panel->Fit();
        panel->Center();
        panel->Show();
        panel->Layout();
        // A screen built just now, or hidden until now (the idle pass does not go below a hidden
        // screen), would get its Tab order only once the toolkit is idle, after the keys typed
        // meanwhile: Tab would find no next control. It gets it now, and so does the window.
        settle(panel);
        OnInternalIdle();
        // The cursor is put down only where it is not already: a screen reader takes a cursor put
        // down again for news and breaks off what it was saying, the window's name as it shows.
        if (screens[k].list->GetFocusedItem() != k) screens[k].list->Focus(k);
        screens[k].list->Select(k);
        handle_keyboard(screens[k].name);
        platform::report_list* list = screens[k].list;
        list->SetFocus();
        // A switch made from a key in the old screen's list runs inside that list's key handling,
        // which keeps the focus; the focus is given again once that handling is over.
        CallAfter([this, list, name, focus_before] {
            wxWindow* focus_now = FindFocus();
            if (persk::which == name && focus_now != list && (focus_now == focus_before || !focus_now)) {
                list->SetFocus();
            }
        });
    }
    // Room enough for the screen before it shows, for the same reason as a sub-screen below.
    make_room_for_shown();
    Show();
    Layout();
    Update();
    Maximize(true);
    Refresh();
}

void Mywin::make_room_for_shown() {
    // The least the screen can be shown in: its lists take their share of whatever room the
    // window has, and a window held to its present size could never be made smaller.
    const wxSize least = [this] {
        const platform::report_list::least_sizes least_lists;
        return GetSizer()->GetMinSize();
    }();
    SetMinClientSize(least);
    // Only ever grown: a window shrunk to the least size and then maximised again would be laid
    // out twice, once in a size nobody sees.
    const wxSize room = GetClientSize();
    const wxSize wanted(std::max(room.x, least.x), std::max(room.y, least.y));
    if (wanted != room) SetClientSize(wanted);
}

void Mywin::bind_shortcut_commands() {
    // One identifier per command for the whole run, bound once: the installed table decides
    // which keys reach which command.
    Bind(wxEVT_MENU, &Mywin::alt1, this, ids_.alt[0]);
    Bind(wxEVT_MENU, &Mywin::alt2, this, ids_.alt[1]);
    Bind(wxEVT_MENU, &Mywin::alt3, this, ids_.alt[2]);
    Bind(wxEVT_MENU, &Mywin::alt4, this, ids_.alt[3]);
    Bind(wxEVT_MENU, &Mywin::alt5, this, ids_.alt[4]);
    Bind(wxEVT_MENU, &Mywin::nes, this, ids_.new_event);
    Bind(wxEVT_MENU, &Mywin::addclock, this, ids_.add_clock);
    Bind(wxEVT_MENU, &Mywin::hide, this, ids_.hide);
}

void Mywin::handle_keyboard(const std::string& name) {
    std::vector<wxAcceleratorEntry> entries{
        {wxACCEL_ALT, 49, ids_.alt[0]}, {wxACCEL_ALT, 50, ids_.alt[1]}, {wxACCEL_ALT, 51, ids_.alt[2]},
        {wxACCEL_ALT, 52, ids_.alt[3]}, {wxACCEL_ALT, 53, ids_.alt[4]}, {wxACCEL_ALT, 110, ids_.new_event},
    };
    if (name == "Clock.") {
        entries.emplace_back(wxACCEL_CTRL, 97, ids_.add_clock);
    } else if (name == "Events.") {
        entries.emplace_back(wxACCEL_CTRL, 97, ids_.new_event);
    }
    entries.emplace_back(wxACCEL_CTRL, 104, ids_.hide);
    accel_tbl = wxAcceleratorTable(static_cast<int>(entries.size()), entries.data());
    SetAcceleratorTable(accel_tbl);
}

void Mywin::alt1(wxCommandEvent&) {
    changescreen(persk::fake_event(persk::screens[0]));
}
void Mywin::alt2(wxCommandEvent&) {
    changescreen(persk::fake_event(persk::screens[1]));
}
void Mywin::alt3(wxCommandEvent&) {
    changescreen(persk::fake_event(persk::screens[2]));
}
void Mywin::alt4(wxCommandEvent&) {
    changescreen(persk::fake_event(persk::screens[3]));
}
void Mywin::alt5(wxCommandEvent&) {
    changescreen(persk::fake_event(persk::screens[4]));
}

void Mywin::hide(wxCommandEvent&) {
    hide_window();
}

void Mywin::hide_window() {
    Hide();
    // The Main Screen's list gets its own row back now, while nobody hears it: the wake-up shows
    // the Main Screen, and a cursor moved then would cut off the window's name.
    if (info1 && info1->GetFocusedItem() != 0) info1->Focus(0);
}

void Mywin::close_subscreens() {
    close_clock_subscreens();
    close_picker();
    close_day_panel();
    close_event_information();
    retire_wizard_panel();
}

void Mywin::showpanel(wxWindow* panel) {
    if (!panel) return;
    // A screen shown directly (the wake-up, the close of the event information) is a switch to
    // it: the other screens and any sub-screen go, and its shortcuts are installed.
    const screen screens[] = {
        {"Main Screen.", mainpanel, info1}, {"Clock.", timepanel, info2},     {"Calendar.", calendarpanel, info3},
        {"Events.", eventspanel, info4},    {"Settings.", settingspanel, info5},
    };
    for (const screen& each : screens) {
        if (each.panel != panel) continue;
        persk::which.reset();
        changescreen_to(each.name);
        return;
    }
    // The one thing shown: a screen left showing beside it, perhaps never laid out in the
    // window, would be squeezed below the least its controls can be drawn in.
    hide_screens();
    fill_window_with(panel);
    panel->Show();
    panel->Fit();
    panel->Layout();
    panel->Update();
    // The window has room for the panel before it shows, and never less while it shows: laid out
    // smaller, even for a moment at its old size, it would squeeze the panel's controls below the
    // least the toolkit can draw them in.
    make_room_for_shown();
    Show();
    Layout();
    Update();
    Refresh();
    Center();
}

