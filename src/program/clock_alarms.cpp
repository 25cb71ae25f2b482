// The alarms and timers screen: the pending entries in the order they were set, and the ways to
// add one.
#include <mutex>

#include <wx/stattext.h>

#include "program/mywin.hpp"
#include "program/screen_layout.hpp"

// Overwrites alarmpanel without looking at it, so a caller coming from an add screen must retire
// that panel first, as backalarm does.
void Mywin::alarmsscreen(int) {
    using program::row_border;
    using program::row_flags;
    timepanel->Hide();
    alarmpanel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxWANTS_CHARS);
    alarmpanel->SetBackgroundColour("white");
    auto* box = new wxBoxSizer(wxVERTICAL);
    auto* row = new wxBoxSizer(wxHORIZONTAL);

    row->Add(new wxStaticText(alarmpanel, -1, "Alarms and timers."), 0, row_flags, row_border);
    alarms = new platform::report_list(alarmpanel, -1, 0, "Alarms and Timers.");
    alarms->InsertColumn(0, "Alarms and Timers.");
    row->Add(alarms, 1, row_flags, row_border);
    auto* timer_button = new wxButton(alarmpanel, -1, "Add timer.");
    timer_button->Bind(wxEVT_BUTTON, &Mywin::addtimer, this);
    row->Add(timer_button, 1, row_flags, row_border);
    auto* alarm_button = new wxButton(alarmpanel, -1, "Add alarm.");
    alarm_button->Bind(wxEVT_BUTTON, &Mywin::addalarm, this);
    row->Add(alarm_button, 1, row_flags, row_border);
    auto* close_button = new wxButton(alarmpanel, -1, "Close.");
    close_button->Bind(wxEVT_BUTTON, &Mywin::closetimer, this);
    row->Add(close_button, 1, row_flags, row_border);
    box->Add(row);
    alarmpanel->SetSizer(box);

    // The labels are copied under the lock and the list is filled after it is released, so the
    // mutex is not held during calls into the toolkit.
    std::vector<std::string> labels;
    {
        std::lock_guard lock(persk::state_mutex);
        for (const persk::alarm_entry& entry : persk::alarms) labels.push_back(entry.label);
    }
    for (size_t at = 0; at < labels.size(); ++at) {
        alarms->InsertItem(static_cast<long>(at), program::wx(labels[at]));
    }
    // Without entries there is no row 0 to focus.
    if (!labels.empty()) {
        alarms->Focus(0);
        alarms->Select(0);
    }
    present_subscreen(alarmpanel, alarms);
}

// Leaves for the Clock screen, while the Close buttons of the add screens lead back to this list
// through backalarm.
void Mywin::closetimer(wxCommandEvent&) {
    retire_panel(alarmpanel);
    persk::which.reset();
    changescreen(persk::fake_event("Clock."));
}

void Mywin::backalarm(int) {
    // Retiring comes first because alarmsscreen puts a new panel into the same pointer. The call
    // may come from a button on the old panel, which retire_panel allows for by freeing it later.
    retire_panel(alarmpanel);
    alarmsscreen(0);
}
