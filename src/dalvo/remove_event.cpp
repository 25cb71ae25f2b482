#include "dalvo/remove_event.hpp"

#include <mutex>

#include "dalvo/cloud/google_calendar_client.hpp"
#include "dalvo/cloud/microsoft_calendar_client.hpp"
#include "persk/persk.hpp"

namespace dalvo {

namespace {

bool same_start(const cloud::outlook_event& event, const persk::event_record& record) {
    return event.year == record.year && event.month == record.month && event.day == record.day &&
           event.hour == record.hour && event.minute == record.minute;
}

void remove_outlook_copies(const persk::event_record& record, cloud::microsoft_calendar_client& microsoft) {
    if (!record.microsoft_id.empty()) {
        // A linked copy that is no longer there was deleted already; matching by title would
        // then hit another event of the same title and time.
        for (const persk::cloud_link& link : record.microsoft_id) {
            if (!link.event_id) continue;
            const cloud::outlook_calendar calendar = microsoft.calendar(link.calendar);
            if (auto copy = microsoft.event(calendar, *link.event_id)) microsoft.delete_event(*copy);
        }
        return;
    }
    for (const std::string& name : record.mc) {
        const cloud::outlook_calendar calendar = microsoft.calendar(name);
        for (const cloud::outlook_event& event : microsoft.events(calendar)) {
            if (event.subject != record.text || !same_start(event, record)) continue;
            microsoft.delete_event(event);
            break;
        }
    }
}

void remove_google_copies(const persk::event_record& record, cloud::google_calendar_client& google) {
    for (const persk::cloud_link& link : record.gc)
        if (link.event_id) google.events_delete(link.calendar, *link.event_id);
}

}  // namespace

void remove_event(const persk::event_record& id, const std::string& what) {
    auto [google, microsoft] = [] {
        std::lock_guard lock(persk::state_mutex);
        return std::pair(persk::gao, persk::mao);
    }();
    if (what == "microsoft" && microsoft) remove_outlook_copies(id, *microsoft);
    if (what == "google" && google) remove_google_copies(id, *google);
}

}  // namespace dalvo
