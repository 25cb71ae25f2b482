// The add-a-clock screen: a country, then one of its time zones, becomes a new clock.
#include <mutex>

#include <wx/stattext.h>

#include "platform/countries.hpp"
#include "program/mywin.hpp"
#include "program/screen_layout.hpp"

namespace {

// The zones of the country named `name`; none when the name or its code is unknown.
std::vector<std::string> zones_of(const std::string& name) {
    try {
        const std::optional<std::string> code = platform::countries::code_of(name);
        if (!code) return {};
        return platform::tz::zones_of_country(*code);
    } catch (const std::exception&) {
        return {};
    }
}

}  // namespace

void Mywin::addclock(wxCommandEvent&) {
    // Ctrl+A stays a shortcut while a sub-screen covers the Clock screen; it opens nothing then.
    if (clock_subscreen_open()) return;
    using program::row_border;
    using program::row_flags;
    timepanel->Hide();
    temppanel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxWANTS_CHARS);
    temppanel->SetBackgroundColour("white");
    auto* box = new wxBoxSizer(wxVERTICAL);
    auto* row = new wxBoxSizer(wxHORIZONTAL);

    auto* countries_label = new wxStaticText(temppanel, -1, "Countries.");
    templist2 = new platform::report_list(temppanel, -1, 0, "Countries.");
    templist2->InsertColumn(0, "Countries.");
    std::vector<std::string> names;
    {
        std::lock_guard lock(persk::state_mutex);
        names = persk::cnames;
    }
    for (size_t at = 0; at < names.size(); ++at) {
        templist2->InsertItem(static_cast<long>(at), program::wx(names[at]));
    }
    auto* zones_label = new wxStaticText(temppanel, -1, "timezones.");
    templist = new platform::report_list(temppanel, -1, 0, "Timezones.");
    templist->InsertColumn(0, "timezones.");
    templist->Bind(platform::LIST_ROW_ACTIVATED, &Mywin::ok_timezone, this);
    templist2->Bind(platform::LIST_ROW_SELECTED, &Mywin::show_templist, this);
    // Lists the first country's zones at once. An empty list (the names not built yet) has no row 0.
    templist2->Focus(0);
    templist2->Select(0);
    auto* close_button = new wxButton(temppanel, -1, "Close.");
    close_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { endtemp(0); });

    row->Add(countries_label, 0, row_flags, row_border);
    row->Add(templist2, 1, row_flags, row_border);
    row->Add(zones_label, 0, row_flags, row_border);
    row->Add(templist, 1, row_flags, row_border);
    row->Add(close_button, 1, row_flags, row_border);
    box->Add(row);
    temppanel->SetSizer(box);
    present_subscreen(temppanel, templist2);
}

void Mywin::show_templist(platform::list_event& event) {
    const std::vector<std::string> zones = zones_of(program::text_of(event));
    // Emptied also when the country has no zone, so no row of another country is left to add.
    templist->ClearAll();
    templist->InsertColumn(0, "Timezones.");
    for (size_t at = 0; at < zones.size(); ++at) {
        templist->InsertItem(static_cast<long>(at), program::wx(zones[at]));
    }
    if (!zones.empty()) {
        templist->Focus(0);
        templist->Select(0);
    }
    Refresh();
}

void Mywin::ok_timezone(platform::list_event& event) {
    {
        std::lock_guard lock(persk::state_mutex);
        persk::clocks.push_back(program::text_of(event));
    }
    fill_clocks();
    endtemp(0);
}

void Mywin::endtemp(int) {
    retire_panel(temppanel);
    persk::which.reset();
    changescreen(persk::fake_event("Clock."));
    clocks->SetFocus();
    // The switch may give its screen list the focus again once pending events are handled; the
    // clocks list takes it back after that.
    CallAfter([this] {
        if (clocks->IsShownOnScreen()) clocks->SetFocus();
    });
}
