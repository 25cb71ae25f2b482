#include "dalvo/remove_event.hpp"

#include <algorithm>
#include <mutex>

#include "dalvo/cloud/google_calendar_client.hpp"
#include "dalvo/cloud/microsoft_calendar_client.hpp"
#include "dalvo/cloud/cloud_error.hpp"
#include "persk/persk.hpp"
#include "platform/log.hpp"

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

// Runs one deletion; false when it failed. A copy that is gone already counts as deleted.
template <class Deletion>
bool deleted(const char* service, Deletion&& deletion) {
    try {
        deletion();
        return true;
    } catch (const cloud::cloud_error& error) {
        if (error.status == 404 || error.status == 410) return true;
        platform::log::get("store")->warn("could not delete a {} copy: {}", service, error.what());
    } catch (const std::exception& error) {
        platform::log::get("store")->warn("could not delete a {} copy: {}", service, error.what());
    }
    return false;
}

}  // namespace

copies_left remove_copies(const persk::event_record& record) {
    auto [google, microsoft] = [] {
        std::lock_guard lock(persk::state_mutex);
        return std::pair(persk::gao, persk::mao);
    }();
    copies_left left{record};
    if (google) {
        left.record.gc.clear();
        for (const persk::cloud_link& link : record.gc) {
            // A bare calendar id names no copy: nothing to delete, and it stays as it was.
            if (!link.event_id) {
                left.record.gc.push_back(link);
            } else if (!deleted("Google", [&] { google->events_delete(link.calendar, *link.event_id); })) {
                left.google_failed = true;
                left.record.gc.push_back(link);
            }
        }
    }
    if (microsoft && !record.microsoft_id.empty()) {
        // The calendars stay named only with a copy left in them: a search by title there could
        // hit another event of the same title and time.
        left.record.microsoft_id.clear();
        left.record.mc.clear();
        for (const persk::cloud_link& link : record.microsoft_id) {
            const bool gone = !link.event_id || deleted("Outlook", [&] {
                if (auto copy = microsoft->event(microsoft->calendar(link.calendar), *link.event_id))
                    microsoft->delete_event(*copy);
            });
            if (!gone) {
                left.outlook_failed = true;
                left.record.microsoft_id.push_back(link);
                if (std::find(left.record.mc.begin(), left.record.mc.end(), link.calendar) == left.record.mc.end())
                    left.record.mc.push_back(link.calendar);
            }
        }
    } else if (microsoft) {
        // Without links each calendar's copy is found by its title and start.
        left.record.mc.clear();
        for (const std::string& name : record.mc) {
            persk::event_record one = record;
            one.mc = {name};
            if (!deleted("Outlook", [&] { remove_outlook_copies(one, *microsoft); })) {
                left.outlook_failed = true;
                left.record.mc.push_back(name);
            }
        }
    }
    return left;
}

void remove_event(const persk::event_record& id, const std::string& what) {
    auto [google, microsoft] = [] {
        std::lock_guard lock(persk::state_mutex);
        return std::pair(persk::gao, persk::mao);
    }();
    if (what == "microsoft" && microsoft) remove_outlook_copies(id, *microsoft);
    if (what == "google" && google) remove_google_copies(id, *google);
}

}  // namespace dalvo
