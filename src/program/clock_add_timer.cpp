// The add timer screen: fourteen durations; activating one sets a timer that ends that long from now.
#include <mutex>

#include "program/clock_texts.hpp"
#include "program/mywin.hpp"
#include "program/screen_layout.hpp"

void Mywin::addtimer(wxCommandEvent&) {
    using program::row_border;
    using program::row_flags;
    retire_panel(alarmpanel);
    alarmpanel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxWANTS_CHARS);
    alarmpanel->SetBackgroundColour("white");
    auto* box = new wxBoxSizer(wxVERTICAL);
    auto* row = new wxBoxSizer(wxHORIZONTAL);

    timers = new platform::report_list(alarmpanel, -1, 0, "Timer.");
    timers->InsertColumn(0, "Timer.");
    long at = 0;
    // The row's text is all that savetimer gets back, and timer_for finds the duration by it, so
    // the rows must show the texts of timer_lengths unchanged.
    for (const auto& length : program::clock_texts::timer_lengths()) timers->InsertItem(at++, length.text);
    timers->Bind(platform::LIST_ROW_ACTIVATED, &Mywin::savetimer, this);
    row->Add(timers, 1, row_flags, row_border);
    auto* close_button = new wxButton(alarmpanel, -1, "Close.");
    close_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { backalarm(0); });
    row->Add(close_button, 1, row_flags, row_border);
    box->Add(row);
    alarmpanel->SetSizer(box);

    timers->Focus(0);
    timers->Select(0);
    present_subscreen(alarmpanel, timers);
}

void Mywin::savetimer(platform::list_event& event) {
    // The timer runs from the moment its row is activated; time spent choosing does not count.
    std::optional<persk::alarm_entry> entry = program::clock_texts::timer_for(program::text_of(event), read_clock());
    // A text that gives no timer adds nothing and leaves the screen open.
    if (!entry) return;
    {
        std::lock_guard lock(persk::state_mutex);
        persk::alarms.push_back(std::move(*entry));
    }
    // Goes back to the alarms list, which is built anew from persk::alarms and so shows the new
    // timer as its last row.
    backalarm(0);
}
