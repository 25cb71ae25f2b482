// The stopwatch: start, laps counted from the start, and the results written at the stop.
#include <wx/stattext.h>

#include "platform/accessible.hpp"
#include "platform/text_box.hpp"
#include "program/clock_texts.hpp"
#include "program/mywin.hpp"
#include "program/screen_layout.hpp"

void Mywin::stopwatch(wxCommandEvent&) {
    using program::row_border;
    using program::row_flags;
    timepanel->Hide();
    stopwatchpanel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxWANTS_CHARS);
    stopwatchpanel->SetBackgroundColour("white");
    auto* box = new wxBoxSizer(wxVERTICAL);
    auto* row = new wxBoxSizer(wxHORIZONTAL);

    // A new panel is always idle: its button's label is the stopwatch's whole state.
    ss = new wxButton(stopwatchpanel, -1, "Start.");
    ss->Bind(wxEVT_BUTTON, &Mywin::startstop, this);
    ss->SetFocus();
    browse2 = new wxButton(stopwatchpanel, -1, "Lap.");
    browse2->Bind(wxEVT_BUTTON, &Mywin::lap, this);
    browse2->Disable();
    auto* label = new wxStaticText(stopwatchpanel, -1, "Information.");
    // Sized so that the row, whose stretching controls all take the widest one's width, stays
    // within a window of 1024 pixels.
    results = new wxTextCtrl(stopwatchpanel, wxID_ANY, "Nothing yet.", wxDefaultPosition, wxSize(200, 400),
                             wxTE_MULTILINE | wxTE_READONLY);
    platform::set_accessible_name(results, "Results.");
    platform::keep_caret_at_start(results);
    auto* close_button = new wxButton(stopwatchpanel, -1, "Close.");
    close_button->Bind(wxEVT_BUTTON, &Mywin::closestop, this);

    row->Add(ss, 1, row_flags, row_border);
    row->Add(browse2, 1, row_flags, row_border);
    row->Add(label, 0, row_flags, row_border);
    row->Add(results, 1, row_flags, row_border);
    row->Add(close_button, 1, row_flags, row_border);
    box->Add(row);
    stopwatchpanel->SetSizer(box);
    showpanel(stopwatchpanel);
}

void Mywin::startstop(wxCommandEvent&) {
    if (ss->GetLabel() == "Start.") {
        persk::timer.start = read_epoch();
        persk::timer.laps = {};
        ss->SetLabel("Stop.");
        browse2->Enable();
        Refresh();
        return;
    }
    ss->SetLabel("Start.");
    browse2->Disable();
    const double elapsed = read_epoch() - persk::timer.start.value_or(0);
    // The box is emptied and written whole; reading begins at the "Time:" line, where the
    // insertion point already is.
    platform::replace_text(results, program::wx(program::clock_texts::stopwatch_results(elapsed, persk::timer.laps)));
    results->SetFocus();
    results->SetInsertionPoint(0);
    Refresh();
}

void Mywin::lap(wxCommandEvent&) {
    persk::timer.laps.push_back(read_epoch() - persk::timer.start.value_or(0));
}

void Mywin::closestop(wxCommandEvent&) {
    // A run still open is abandoned: the next panel starts idle and its "Start." begins afresh.
    retire_panel(stopwatchpanel);
    persk::which.reset();
    changescreen(persk::fake_event("Clock."));
}
