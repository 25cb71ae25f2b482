// The Settings screen: seconds, the new-event sound, the hour format, the alarm and chime sounds,
// the chime rule, the volume and the two calendar accounts.
#include <algorithm>
#include <mutex>

#include <wx/stattext.h>

#include "dalvo/repetition.hpp"
#include "persk/persk.hpp"
#include "platform/accessible.hpp"
#include "platform/log.hpp"
#include "program/mywin.hpp"
#include "program/screen_layout.hpp"

namespace {

// The row of `value` among `rows`. A stored value that is not among them (a damaged or foreign
// settings file) falls back to `fallback` rather than failing every start.
long row_of(std::string& value, const std::vector<std::string>& rows, const std::string& fallback,
            const char* setting) {
    auto found = std::find(rows.begin(), rows.end(), value);
    if (found == rows.end()) {
        platform::log::get("program")->debug("stored {} is not among the choices; using \"{}\"", setting, fallback);
        value = fallback;
        found = std::find(rows.begin(), rows.end(), value);
    }
    return static_cast<long>(found - rows.begin());
}

}  // namespace

void Mywin::setup_settings() {
    settingspanel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxWANTS_CHARS);
    settingspanel->SetBackgroundColour("white");
    auto* box = new wxBoxSizer(wxVERTICAL);
    auto* row1 = new wxBoxSizer(wxHORIZONTAL);
    // The hour format and the alarm sound stand on a row of their own: the first row would
    // otherwise be wider than a window of 1024 pixels.
    auto* row1b = new wxBoxSizer(wxHORIZONTAL);
    auto* row2 = new wxBoxSizer(wxHORIZONTAL);
    auto* row3 = new wxBoxSizer(wxHORIZONTAL);
    auto* row4 = new wxBoxSizer(wxHORIZONTAL);
    const auto label = [this](wxBoxSizer* row, const char* text) {
        row->Add(new wxStaticText(settingspanel, -1, text), 0, program::row_flags, program::row_border);
    };
    const auto control = [](wxBoxSizer* row, wxWindow* window) {
        row->Add(window, 1, program::row_flags, program::row_border);
    };
    // A one-column list with the stored row focused and selected before its handler is bound,
    // so building the screen plays nothing.
    const auto choice_list = [this](const char* heading, const char* name, const std::vector<std::string>& rows,
                                    long chosen) {
        auto* list = new platform::report_list(settingspanel);
        list->InsertColumn(0, heading);
        for (size_t row = 0; row < rows.size(); ++row) {
            list->InsertItem(static_cast<long>(row), program::wx(rows[row]));
        }
        list->Focus(chosen);
        list->Select(chosen);
        platform::set_accessible_name(list, name);
        return list;
    };

    label(row1, "Screen Selection.");
    info5 = make_screen_list(settingspanel, 4);
    control(row1, info5);

    cb1 = new wxCheckBox(settingspanel, -1, "Show seconds?");
    platform::set_accessible_name(cb1, "Show Seconds.");
    cb1->Bind(wxEVT_CHECKBOX, &Mywin::onChecked, this);
    control(row1, cb1);
    pn1 = new wxCheckBox(settingspanel, -1, "Play new event sound.");
    platform::set_accessible_name(pn1, "Play new event sound.");
    pn1->Bind(wxEVT_CHECKBOX, &Mywin::onChecked, this);
    control(row1, pn1);

    format = new wxButton(settingspanel, -1, "Change to 24 hour format.");
    format->Bind(wxEVT_BUTTON, &Mywin::togglehour, this);
    control(row1b, format);
    if (persk::format == 24) format->SetLabel("Change to 12 hour format.");
    cb1->SetValue(persk::show_seconds);
    pn1->SetValue(persk::event_notify.load());

    label(row1b, "Alarm sound.");
    sounds = choice_list("Alarm Sound.", "Alarm sound.", persk::sounds,
                         row_of(persk::alarmsound, persk::sounds, "default", "alarm sound"));
    sounds->Bind(platform::LIST_ROW_SELECTED, [this](platform::list_event& event) { changesound(event); });
    control(row1b, sounds);

    label(row2, "time Notification Sound.");
    sounds2 = choice_list("Time Notification sound.", "Time Notification sound.", persk::sounds,
                          row_of(persk::bongsound, persk::sounds, "big ben", "chime sound"));
    sounds2->Bind(platform::LIST_ROW_SELECTED, [this](platform::list_event& event) { changesound2(event); });
    control(row2, sounds2);

    label(row2, "Time notification settings.");
    notes = choice_list("Time Notification settings.", "Time Notification setting.", dalvo::chime_rules(),
                        row_of(persk::bong, dalvo::chime_rules(), "Never.", "chime rule"));
    notes->Bind(platform::LIST_ROW_SELECTED, [this](platform::list_event& event) { changepuff(event); });
    control(row2, notes);

    label(row2, "Volume.");
    double volume = 0;
    {
        std::lock_guard lock(persk::state_mutex);
        volume = persk::appvolume;
    }
    // Truncated, not rounded: 0.29 stands at 28.
    const int position = std::clamp(static_cast<int>(volume * 100), 0, 100);
    sld = new wxSlider(settingspanel, -1, position, 0, 100, wxDefaultPosition, wxDefaultSize,
                       wxSL_HORIZONTAL | wxSL_LABELS);
    platform::set_accessible_name(sld, "Application volume.");
    platform::up_keys_raise_slider(sld);
    sld->Bind(wxEVT_SLIDER, &Mywin::change_volume, this);
    control(row2, sld);

    googlebutton = new wxButton(settingspanel, -1, "Authorise with Google Calendar.");
    googlebutton->Bind(wxEVT_BUTTON, [this](wxCommandEvent& event) { googlesync(event); });
    control(row3, googlebutton);
    microsoftbutton = new wxButton(settingspanel, -1, "Log in to Microsoft Calendar.");
    microsoftbutton->Bind(wxEVT_BUTTON, &Mywin::microsoftsync, this);
    control(row3, microsoftbutton);
    {
        std::lock_guard lock(persk::state_mutex);
        if (persk::gao) googlebutton->SetLabel("Edit what calendars are synced for Google Calendar.");
        if (persk::mao) microsoftbutton->SetLabel("Edit what calendars are synced for Microsoft Calendar.");
    }

    auto* exit_button = new wxButton(settingspanel, -1, "Exit!");
    bind_exit(exit_button);
    control(row4, exit_button);

    // The "Exit!" row stands above the others.
    box->Add(row4);
    box->Add(row1);
    box->Add(row1b);
    box->Add(row2);
    box->Add(row3);
    settingspanel->SetSizer(box);
}

void Mywin::onChecked(wxCommandEvent&) {
    persk::show_seconds = cb1->GetValue();
    persk::event_notify = pn1->GetValue();
}

void Mywin::togglehour(wxCommandEvent&) {
    // The label decides; the build and this handler always set label and format together.
    if (format->GetLabel() == "Change to 12 hour format.") {
        persk::format = 12;
        format->SetLabel("Change to 24 hour format.");
    } else {
        persk::format = 24;
        format->SetLabel("Change to 12 hour format.");
    }
}

void Mywin::changepuff_to(const std::string& rule) {
    persk::bong = rule;
}
