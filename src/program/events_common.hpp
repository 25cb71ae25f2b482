// What the Events screen's handlers share: their messages, and ending on their own failure.
#pragma once

#include <algorithm>
#include <exception>
#include <mutex>
#include <string>
#include <utility>

#include <wx/defs.h>

#include "dalvo/sync/send_back.hpp"
#include "persk/persk.hpp"
#include "platform/log.hpp"
#include "program/modal.hpp"
#include "quennet/failure.hpp"

namespace program {

// A message box with an OK button and the information icon.
inline void say(const std::string& text, const std::string& caption) {
    dialogs().message(text, caption, wxOK | wxICON_INFORMATION);
}

// A cloud update that failed: logged with its failure as every failure the user is told of, and
// said. The caller has changed nothing here.
inline void say_cloud_failure(const std::exception& failure) {
    quennet::log_failure(platform::log::get("events"), "An error occurred.", failure);
    say("An error occurred, and the calendar service did not take the change, so nothing was changed here.", "Oops.");
}

// The services holding a copy of the event that are not signed in: "Google", "Microsoft",
// "Google and Microsoft", or empty when every one is.
inline std::string signed_out_services(const persk::event_record& event) {
    bool google = false, microsoft = false;
    {
        std::lock_guard lock(persk::state_mutex);
        google = !event.gc.empty() && !persk::gao;
        microsoft = !event.microsoft_id.empty() && !persk::mao;
    }
    if (google && microsoft) return "Google and Microsoft";
    return google ? "Google" : microsoft ? "Microsoft" : "";
}

// What became of an attendee change sent with send_attendees.
enum class attendees_sent { yes, gone, failed };

// Sends `changed` (the stored record `chosen` with a new attendee list) to the event's services,
// then puts it in the place of `chosen` in the store, so the record never claims what the
// services did not take. `gone`: no stored record equals `chosen` any more (a pull replaced it),
// and nothing is sent. `failed`: a service failed, which is said; the store is as it was.
inline attendees_sent send_attendees(const persk::event_record& chosen, persk::event_record& changed) {
    std::size_t pos = 0;
    {
        std::lock_guard lock(persk::events_mutex);
        const auto stored = std::find(persk::events.begin(), persk::events.end(), chosen);
        if (stored == persk::events.end()) return attendees_sent::gone;
        pos = static_cast<std::size_t>(stored - persk::events.begin());
    }
    try {
        dalvo::update_event(changed, pos, "attenders");
    } catch (const std::exception& failure) {
        say_cloud_failure(failure);
        return attendees_sent::failed;
    }
    std::lock_guard lock(persk::events_mutex);
    const auto stored = std::find(persk::events.begin(), persk::events.end(), chosen);
    if (stored != persk::events.end()) *stored = changed;
    return attendees_sent::yes;
}

// Runs a handler's work; a failure ends the work there and is logged, the event loop goes on.
template <class Work>
void guarded(const char* what, Work&& work) {
    try {
        std::forward<Work>(work)();
    } catch (const std::exception& failure) {
        platform::log::get("events")->debug("{}: {}", what, failure.what());
    }
}

}  // namespace program
