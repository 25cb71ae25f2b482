// The Clock screen: the user's clocks, the current time of the focused one, and the way to the
// add-a-clock screen, the stopwatch and the alarms.
#include <algorithm>
#include <mutex>

#include <wx/menu.h>
#include <wx/stattext.h>

#include "dalvo/texts.hpp"
#include "platform/accessible.hpp"
#include "platform/display_field.hpp"
#include "program/field_write.hpp"
#include "program/mywin.hpp"
#include "program/screen_layout.hpp"

namespace {

// The Applications (context-menu) key: 395 (WXK_WINDOWS_MENU) on Windows; GTK reports the same
// key (GDK_KEY_Menu) as WXK_MENU.
bool applications_key(int code) {
    return code == WXK_WINDOWS_MENU || code == WXK_MENU;
}

// Takes out the first clock named `zone`.
void remove_clock(const std::string& zone) {
    std::lock_guard lock(persk::state_mutex);
    const auto found = std::find(persk::clocks.begin(), persk::clocks.end(), zone);
    if (found != persk::clocks.end()) persk::clocks.erase(found);
}

size_t clock_count() {
    std::lock_guard lock(persk::state_mutex);
    return persk::clocks.size();
}

}  // namespace

void Mywin::setup_time() {
    using program::row_border;
    using program::row_flags;
    timepanel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxWANTS_CHARS);
    timepanel->SetBackgroundColour("white");
    auto* box = new wxBoxSizer(wxVERTICAL);
    auto* top = new wxBoxSizer(wxHORIZONTAL);
    auto* middle = new wxBoxSizer(wxHORIZONTAL);
    auto* bottom = new wxBoxSizer(wxHORIZONTAL);

    top->Add(new wxStaticText(timepanel, -1, "Screen Selection."), 0, row_flags, row_border);
    info2 = make_screen_list(timepanel, 1);
    top->Add(info2, 1, row_flags, row_border);

    middle->Add(new wxStaticText(timepanel, -1, "Clocks."), 0, row_flags, row_border);
    clocks = new platform::report_list(timepanel, -1, 0, "Your clocks.");
    clocks->InsertColumn(0, "Your clocks.");
    {
        std::lock_guard lock(persk::state_mutex);
        for (size_t row = 0; row < persk::clocks.size(); ++row) {
            clocks->InsertItem(static_cast<long>(row), program::wx(persk::clocks[row]));
        }
    }
    clocks->Bind(platform::LIST_KEY_DOWN, &Mywin::clockpress, this);
    clocks->Bind(platform::LIST_ROW_SELECTED, &Mywin::selected_time, this);
    clocks->Bind(platform::LIST_ROW_ACTIVATED, [this](platform::list_event& event) { clock_activated(event); });
    middle->Add(clocks, 1, row_flags, row_border);

    middle->Add(new wxStaticText(timepanel, -1, "Current time."), 0, row_flags, row_border);
    auto* current_time = new platform::live_field(timepanel);
    // Not worked out while nobody sees it: written afresh as the screen comes into sight.
    current_time->when_shown([this] { show_focused_time(); });
    temptime = current_time;
    platform::set_accessible_name(temptime, "Current Time.");
    temptime->Bind(wxEVT_SET_FOCUS, &Mywin::temptimefocus, this);
    temptime->Bind(wxEVT_KILL_FOCUS, &Mywin::temptimeend, this);
    middle->Add(temptime, 1, row_flags, row_border);

    auto* add_button = new wxButton(timepanel, -1, "Add a clock!");
    add_button->Bind(wxEVT_BUTTON, &Mywin::addclock, this);
    bottom->Add(add_button, 1, row_flags, row_border);
    auto* stopwatch_button = new wxButton(timepanel, -1, "Stopwatch.");
    stopwatch_button->Bind(wxEVT_BUTTON, &Mywin::stopwatch, this);
    bottom->Add(stopwatch_button, 1, row_flags, row_border);

    auto* alarms_button = new wxButton(timepanel, -1, "Alarms and timers.");
    alarms_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { alarmsscreen(0); });
    top->Add(alarms_button, 1, row_flags, row_border);
    auto* exit_button = new wxButton(timepanel, -1, "Exit!");
    bind_exit(exit_button);
    top->Add(exit_button, 1, row_flags, row_border);

    box->Add(top);
    box->Add(middle);
    box->Add(bottom);
    timepanel->SetSizer(box);

    // Selected only now that the handler is bound, so the first clock's time is written at once.
    if (clocks->GetItemCount() > 0) {
        clocks->Focus(0);
        clocks->Select(0);
    }

    timer2.on_time([this] { handle_temptime(); });
    timer2.idle_after([this] { return IsShown(); });
    // Armed by its own passes for just after the turn of each second, the moment the main tick
    // lands on too: the two are met in one wake-up.
    timer2.StartOnce(next_tick_delay());
}

void Mywin::fill_clocks() {
    clocks->ClearAll();
    clocks->InsertColumn(0, "Your clocks.");
    std::vector<std::string> zones;
    {
        std::lock_guard lock(persk::state_mutex);
        zones = persk::clocks;
    }
    for (size_t row = 0; row < zones.size(); ++row) {
        clocks->InsertItem(static_cast<long>(row), program::wx(zones[row]));
    }
    if (!zones.empty()) {
        clocks->Focus(0);
        clocks->Select(0);
    }
}

void Mywin::show_time_of(const std::string& zone) {
    platform::tz::local_time now;
    try {
        now = read_zone_clock(zone);
    } catch (const std::exception&) {
        return;  // a zone the database does not know: the field keeps what it shows
    }
    // The field redraws itself; the window around it has nothing new to paint.
    program::write_if_changed(temptime, dalvo::format_time(now.hour, now.minute, now.second));
}

void Mywin::handle_temptime() {
    timer2.StartOnce(next_tick_delay());
    // Rewritten only while someone can see it: not while another screen or a sub-screen covers
    // the Clock screen, nor while the window is hidden. The field asks for the current time the
    // moment it shows again.
    if (!timepanel->IsShownOnScreen()) return;
    show_focused_time();
}

void Mywin::show_focused_time() {
    const long row = clocks->GetFocusedItem();
    if (row == -1) return;
    show_time_of(program::utf8(clocks->GetItemText(row)));
}

void Mywin::selected_time(platform::list_event& event) {
    show_time_of(program::text_of(event));
}

// The field only shows the time: typing is refused while it has the focus.
void Mywin::temptimefocus(wxFocusEvent&) {
    temptime->SetEditable(false);
}
void Mywin::temptimeend(wxFocusEvent&) {
    temptime->SetEditable(true);
}

void Mywin::clockpress(platform::list_event& event) {
    const int key = event.GetKeyCode();
    if (clock_count() < 2) {
        // The last clock stays: no key acts on it. Tab still leaves the list.
        if (key == WXK_TAB) event.Skip();
        return;
    }
    const std::string focused = program::utf8(clocks->GetItemText(clocks->GetFocusedItem()));
    if (key == WXK_DELETE) {
        remove_clock(focused);
        fill_clocks();
        event.Skip();
    } else if (applications_key(key)) {
        clock_activated(event);
    } else {
        event.Skip();
    }
}

void Mywin::clock_activated(wxEvent&) {
    if (clock_count() < 2) return;
    if (!c1) {
        c1 = NewControlId();
        c2 = NewControlId();
        Bind(wxEVT_MENU, &Mywin::onc, this, *c1);
        Bind(wxEVT_MENU, &Mywin::onc, this, *c2);
    }
    wxMenu menu;
    menu.Append(*c1, "Delete clock.");
    menu.Append(*c2, "Set as main clock.");
    popup_menu(menu);
}

void Mywin::onc(wxCommandEvent& event) {
    auto* menu = wxDynamicCast(event.GetEventObject(), wxMenu);
    if (!menu || !menu->FindItem(event.GetId())) return;
    const wxString label = menu->GetLabelText(event.GetId());
    const long row = clocks->GetFocusedItem();
    if (row == -1) return;
    const std::string focused = program::utf8(clocks->GetItemText(row));
    if (label == "Delete clock.") {
        remove_clock(focused);
        fill_clocks();
    } else if (label == "Set as main clock.") {
        std::lock_guard lock(persk::state_mutex);
        persk::main_clock = focused;
    }
}

bool Mywin::clock_subscreen_open() const {
    return temppanel || stopwatchpanel || alarmpanel;
}

void Mywin::retire_panel(wxPanel*& panel) {
    if (!panel) return;
    wxPanel* going = panel;
    panel = nullptr;
    // Freed after the handler that closed it has returned: that handler may belong to one of
    // its own controls. Should the window go first, the panel goes with it.
    retire_subscreen(going);
}

void Mywin::close_clock_subscreens() {
    retire_panel(temppanel);
    retire_panel(stopwatchpanel);
    retire_panel(alarmpanel);
}
