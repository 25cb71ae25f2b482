// What the Events screen's handlers share: their messages, and ending on their own failure.
#pragma once

#include <exception>
#include <mutex>
#include <string>
#include <utility>

#include <wx/defs.h>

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
