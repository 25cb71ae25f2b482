// The calendar picker: which calendars of a signed-in Google or Microsoft account are kept in step.
#include <algorithm>
#include <exception>
#include <mutex>

#include <wx/app.h>
#include <wx/msgdlg.h>

#include "dalvo/cloud/google_calendar_client.hpp"
#include "dalvo/cloud/microsoft_calendar_client.hpp"
#include "persk/fake_event.hpp"
#include "persk/persk.hpp"
#include "platform/accessible.hpp"
#include "program/modal.hpp"
#include "program/mywin.hpp"
#include "program/screen_layout.hpp"

namespace {

const std::string selected_mark = " (selected)";
const std::string unselected_mark = " (unselected)";

bool ends_with(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The chosen list of the account: Google calendar ids first, Outlook calendar names second.
// Read and changed under persk::state_mutex; the pull reads it on the sync thread.
std::vector<std::string>& chosen_list(const std::string& type) {
    return type == "google" ? persk::calendars.google.second : persk::calendars.outlook.second;
}

std::vector<std::string> chosen_copy(const std::string& type) {
    std::lock_guard lock(persk::state_mutex);
    return chosen_list(type);
}

// The keys of the account's calendars, in the service's order: Google calendar-list ids (all
// pages), Outlook calendar names. Throws when they cannot be fetched.
std::vector<std::string> fetch_keys(const std::string& type) {
    std::vector<std::string> keys;
    if (type == "google") {
        std::shared_ptr<dalvo::cloud::google_calendar_client> client;
        {
            std::lock_guard lock(persk::state_mutex);
            client = persk::gao;
        }
        if (!client) throw std::runtime_error("not signed in to Google");
        bool listed = false;
        const nlohmann::json answer = client->calendar_list({{}, nullptr, &listed});
        if (!listed) throw std::runtime_error("a page of the Google calendar list came without its items");
        for (const auto& entry : answer.at("items")) keys.push_back(entry.at("id").get<std::string>());
    } else {
        std::shared_ptr<dalvo::cloud::microsoft_calendar_client> account;
        {
            std::lock_guard lock(persk::state_mutex);
            account = persk::mao;
        }
        if (!account) throw std::runtime_error("not signed in to Microsoft");
        for (const auto& calendar : account->calendars()) keys.push_back(calendar.name);
    }
    return keys;
}

}  // namespace

void Mywin::calendar_edit(const std::string& kind) {
    if (kind != "google" && kind != "microsoft") {
        program::dialogs().message("Unknown calendar type: " + kind, "Error.", wxOK | wxICON_INFORMATION);
        return;
    }
    std::vector<std::string> fetched;
    try {
        fetched = fetch_keys(kind);
    } catch (const std::exception&) {
        program::dialogs().message("Unable to retrieve calendar info. Please check your connection and try again.",
                                   "Error.", wxOK | wxICON_INFORMATION);
        return;
    }

    settingspanel->Hide();
    temp = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxWANTS_CHARS);
    temp->SetBackgroundColour("white");
    auto* box = new wxBoxSizer(wxVERTICAL);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    type = kind;
    cals = new platform::report_list(temp);
    row->Add(cals, 1, program::row_flags, program::row_border);
    fillcals(fetched, chosen_copy(type), 0);
    calendars = fetched;
    cals->SetFocus();
    cals->Focus(0);
    cals->Select(0);
    cals->Bind(platform::LIST_ROW_ACTIVATED, [this](platform::list_event& event) { togglecal(event); });
    platform::set_accessible_name(cals, "Calendars.");
    auto* done = new wxButton(temp, -1, "Done.");
    done->Bind(wxEVT_BUTTON, &Mywin::donecal, this);
    row->Add(done, 1, program::row_flags, program::row_border);
    box->Add(row);
    temp->SetSizer(box);

    showpanel(temp);
}

void Mywin::fillcals(const std::vector<std::string>& mainlist, const std::vector<std::string>& selectedlist,
                     long position) {
    cals->ClearAll();
    cals->InsertColumn(0, "Calendars:");
    long index = 0;
    for (const std::string& key : mainlist) {
        const bool chosen = std::find(selectedlist.begin(), selectedlist.end(), key) != selectedlist.end();
        cals->InsertItem(index++, program::wx(key + (chosen ? selected_mark : unselected_mark)));
    }
    cals->Focus(position);
    cals->Select(position);
    Refresh();
}

void Mywin::togglecal_row(const std::string& row) {
    // Only the last mark is the picker's: a calendar may carry " (selected)" in its own name.
    std::string key = row;
    if (ends_with(key, selected_mark)) {
        key.resize(key.size() - selected_mark.size());
    } else if (ends_with(key, unselected_mark)) {
        key.resize(key.size() - unselected_mark.size());
    }
    const long position = cals->GetFocusedItem();
    if (std::find(calendars.begin(), calendars.end(), key) == calendars.end()) return;
    std::vector<std::string> chosen;
    {
        std::lock_guard lock(persk::state_mutex);
        std::vector<std::string>& list = chosen_list(type);
        if (auto found = std::find(list.begin(), list.end(), key); found != list.end()) {
            list.erase(found);
        } else {
            list.push_back(key);
            // The next pull asks for every event, the new calendar's older ones included.
            persk::lms.reset();
        }
        chosen = list;
    }
    fillcals(calendars, chosen, position);
}

void Mywin::donecal(wxCommandEvent&) {
    const std::string kind = type;
    // Inside a handler of its own button the panel cannot be deleted yet: it goes once the
    // event is over.
    temp->Hide();
    wxTheApp->ScheduleForDestruction(temp);
    temp = nullptr;
    cals = nullptr;
    persk::which.reset();
    persk::sync_time = 0;
    changescreen(persk::fake_event("Settings."));
    wxButton* account = kind == "google" ? googlebutton : microsoftbutton;
    account->SetFocus();
    // The switch may hand the focus to the screen list once the current event is over; the
    // account's button takes it back after that.
    CallAfter([account] { account->SetFocus(); });
}

void Mywin::close_picker() {
    if (!temp) return;
    cals = nullptr;
    retire_panel(temp);
    // As with "Done.": the calendars switched on so far are pulled at the next tick.
    persk::sync_time = 0;
}
