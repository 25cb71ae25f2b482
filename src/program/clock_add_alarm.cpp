// The add alarm screen: an hour and a minute of the local clock, next met today or tomorrow.
#include <mutex>

#include "program/clock_texts.hpp"
#include "program/mywin.hpp"
#include "program/screen_layout.hpp"

using program::clock_texts::two_digits;

void Mywin::addalarm(wxCommandEvent&) {
    using program::row_border;
    using program::row_flags;
    // Read once, so the preselected hour and minute belong to the same moment; two reads around
    // 10:59 could give 10 and 00.
    const platform::tz::local_time now = read_clock();
    // The alarms list and both add screens share this one pointer. The panel it holds is retired
    // before the pointer is overwritten, or nothing could close it later.
    retire_panel(alarmpanel);
    alarmpanel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxWANTS_CHARS);
    alarmpanel->SetBackgroundColour("white");
    auto* box = new wxBoxSizer(wxVERTICAL);
    auto* row = new wxBoxSizer(wxHORIZONTAL);

    hours = new platform::report_list(alarmpanel, -1, 0, "Hour.");
    hours->InsertColumn(0, "Hour.");
    // Rows are added from 0 upwards, so a row's index equals its hour, which is what lets the
    // current hour be focused by number below. The minutes work the same way.
    for (int hour = 0; hour < 24; ++hour) hours->InsertItem(hour, two_digits(hour));
    row->Add(hours, 1, row_flags, row_border);
    minutes = new platform::report_list(alarmpanel, -1, 0, "Minute.");
    minutes->InsertColumn(0, "Minute.");
    for (int minute = 0; minute < 60; ++minute) minutes->InsertItem(minute, two_digits(minute));
    row->Add(minutes, 1, row_flags, row_border);
    auto* add_button = new wxButton(alarmpanel, -1, "Add.");
    add_button->Bind(wxEVT_BUTTON, &Mywin::savealarm, this);
    row->Add(add_button, 1, row_flags, row_border);
    auto* close_button = new wxButton(alarmpanel, -1, "Close.");
    close_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { backalarm(0); });
    row->Add(close_button, 1, row_flags, row_border);
    box->Add(row);
    alarmpanel->SetSizer(box);

    hours->Focus(now.hour);
    hours->Select(now.hour);
    minutes->Focus(now.minute);
    minutes->Select(now.minute);
    present_subscreen(alarmpanel, hours);
}

void Mywin::savealarm(wxCommandEvent&) {
    // The focused rows count, not the selected ones.
    const long hour_row = hours->GetFocusedItem();
    const long minute_row = minutes->GetFocusedItem();
    // With no focused row in either list there is nothing to read: no alarm is added and the
    // screen stays open.
    if (hour_row == -1 || minute_row == -1) return;
    const int hour = std::stoi(program::utf8(hours->GetItemText(hour_row)));
    const int minute = std::stoi(program::utf8(minutes->GetItemText(minute_row)));
    // Worked out from the clock as it stands when Add is pressed, not when the screen was opened.
    persk::alarm_entry entry = program::clock_texts::alarm_for(hour, minute, read_clock());
    {
        // Held for this block only: backalarm rebuilds the alarms list, which takes the same
        // mutex.
        std::lock_guard lock(persk::state_mutex);
        persk::alarms.push_back(std::move(entry));
    }
    backalarm(0);
}
