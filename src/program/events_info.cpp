// The event information view: one read-only text with everything kept about the chosen event.
#include "program/events_info.hpp"

#include <wx/sizer.h>
#include <wx/stattext.h>

#include "dalvo/repetition.hpp"
#include "dalvo/texts.hpp"
#include "platform/accessible.hpp"
#include "program/events_common.hpp"
#include "program/events_rows.hpp"
#include "program/mywin.hpp"

namespace program {

std::string event_information(const persk::event_record& record) {
    std::vector<dalvo::make_part> parts{
        "Date: ",      record.datestr,   "\n",          "time: ",         record.hour,
        ":",           record.minute,    "\n",          "Category: ",     record.category,
        "\n",          "Status: ",       record.confirmed, "\n",          "Alarm Type: ",
        record.alarmtype, "\n",          "Organiser: ", record.org,       "\n",
    };
    const auto add = [&](std::initializer_list<dalvo::make_part> more) { parts.insert(parts.end(), more); };
    if (record.attenders.empty()) {
        add({"No attenders.", "\n"});
    } else {
        add({"Attenders:", "\n"});
        for (const persk::attendee_entry& attendee : record.attenders) {
            add({attendee.email, ": ", attendee.responseStatus, "\n"});
        }
    }
    const auto reminds = [&](size_t which) { return record.reminders.size() > which && record.reminders[which]; };
    if (reminds(0)) add({"Remind 15 minutes before the event.", "\n"});
    if (reminds(1)) add({"Remind an hour before the event.", "\n"});
    if (reminds(2)) add({"Remind a day before the event.", "\n"});
    add({"Repeats: ", dalvo::freq_name(record.repeat), "\n"});
    if (!record.location.empty()) add({"Location: ", record.location, "\n"});
    add({record.text});
    if (!record.gc.empty()) add({"\n", "This calendar is listed on Google.", "\n"});
    if (!record.microsoft_id.empty()) add({"\n", "This calendar is listed on Outlook.", "\n"});
    return dalvo::make(parts);
}

}  // namespace program

void Mywin::show_event(platform::list_event& event) {
    program::guarded("show_event", [&] {
        const std::string row = program::text_of(event);
        const std::string group = focused_text(categories);
        const std::string view = focused_view();
        const auto record = program::events_rows::find_stored(view, group, row);
        if (!record) {
            program::say("I could not find the selected event.", "something went wrong.");
            return;
        }
        // A view left open (or any other sub-screen) is closed before the new one opens.
        close_subscreens();
        eventspanel->Hide();

        lam = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxWANTS_CHARS);
        lam->SetBackgroundColour("white");
        auto* box = new wxBoxSizer(wxVERTICAL);
        auto* row_sizer = new wxBoxSizer(wxHORIZONTAL);
        box->Add(row_sizer);
        row_sizer->Add(new wxStaticText(lam, -1, "Event information."), 0, wxEXPAND | wxALL, 5);
        // Sized so that the panel, whose stretching controls all take the widest one's width,
        // fits a window of 1024 by 768 pixels.
        t4 = new wxTextCtrl(lam, wxID_ANY, wxString(), wxDefaultPosition, wxSize(400, 400),
                            wxTE_MULTILINE | wxTE_READONLY);
        t4->Bind(wxEVT_SET_FOCUS, &Mywin::lyricsfocus, this);
        t4->Bind(wxEVT_KILL_FOCUS, &Mywin::lyricsend, this);
        platform::set_accessible_name(t4, "Event information.");
        row_sizer->Add(t4, 1, wxEXPAND | wxALL, 5);
        auto* close = new wxButton(lam, -1, "Close.");
        close->Bind(wxEVT_BUTTON, &Mywin::clam, this);
        row_sizer->Add(close, 1, wxEXPAND | wxALL, 5);
        lam->SetSizer(box);
        t4->WriteText(program::wx(program::event_information(*record)));
        t4->SetInsertionPoint(0);
        present_subscreen(lam, t4);
    });
}

void Mywin::close_event_information() {
    if (!lam) return;
    // The field may be freed after the window itself: its handlers go with the view.
    if (t4) {
        t4->Unbind(wxEVT_SET_FOCUS, &Mywin::lyricsfocus, this);
        t4->Unbind(wxEVT_KILL_FOCUS, &Mywin::lyricsend, this);
    }
    // The panel holds the button whose handler may be running: it goes once that is over.
    wxPanel* closing = lam;
    lam = nullptr;
    t4 = nullptr;
    retire_subscreen(closing);
}

void Mywin::clam(wxCommandEvent&) {
    close_event_information();
    showpanel(eventspanel);
    events->SetFocus();
}

// The field refuses typing while it has the focus; the focus events go on to the toolkit.
void Mywin::lyricsfocus(wxFocusEvent& event) {
    if (t4 && event.GetEventObject() == t4) t4->SetEditable(false);
    event.Skip();
}

void Mywin::lyricsend(wxFocusEvent& event) {
    if (t4 && event.GetEventObject() == t4) t4->SetEditable(true);
    event.Skip();
}
