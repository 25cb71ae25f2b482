#include "dalvo/sync/sync.hpp"

#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "dalvo/cloud/google_calendar_client.hpp"
#include "dalvo/cloud/microsoft_calendar_client.hpp"
#include "dalvo/data_files.hpp"
#include "dalvo/data_folder.hpp"
#include "dalvo/dates.hpp"
#include "dalvo/event_record.hpp"
#include "dalvo/fix_events.hpp"
#include "dalvo/ordering.hpp"
#include "dalvo/sync/lms.hpp"
#include "dalvo/sync/load.hpp"
#include "dalvo/sync/match.hpp"
#include "dalvo/sync/notify.hpp"
#include "dalvo/sync/pulled_records.hpp"
#include "dalvo/sync/utc_text.hpp"
#include "persk/persk.hpp"
#include "platform/log.hpp"
#include "platform/timezones.hpp"

namespace dalvo {

namespace {

// Two pulls never overlap: a pull started while another runs waits for it, and then asks with the
// `lms` that the first one left.
std::mutex pull_turn;

struct pull_inputs {
    std::shared_ptr<cloud::google_calendar_client> google;
    std::shared_ptr<cloud::microsoft_calendar_client> microsoft;
    persk::calendar_choice chosen;
    std::optional<std::string> lms;
};

pull_inputs read_inputs() {
    std::lock_guard lock(persk::state_mutex);
    return {persk::gao, persk::mao, persk::calendars, persk::lms};
}

void pull_outlook(cloud::microsoft_calendar_client& account, const std::vector<std::string>& names,
                  std::vector<pulled_event>& into) {
    for (const std::string& name : names) {
        const cloud::outlook_calendar calendar = account.calendar(name);
        for (const cloud::outlook_event& event : account.events(calendar))
            into.push_back({outlook_record(event, calendar), cloud_service::outlook});
    }
}

void pull_google(cloud::google_calendar_client& service, const std::vector<std::string>& ids,
                 const std::optional<std::string>& since, std::vector<pulled_event>& into) {
    for (const std::string& id : ids) {
        const nlohmann::json answer = service.events_list(id, since);
        for (const nlohmann::json& item : answer.at("items")) {
            // Deleted events come back from an incremental list as stubs; the store keeps its copy.
            if (is_cancelled(item)) continue;
            into.push_back({google_record(item, id), cloud_service::google});
        }
    }
}

// Matches the pulled events into a copy of the store, runs the upkeep on it and puts it in place,
// all under the store's lock, so no other writer sees a half-done pass. True when the new-event
// sound is due.
bool store_in_events(std::vector<pulled_event> pulled, long long pull_start) {
    std::erase_if(pulled, [](const pulled_event& event) { return !fit_for_store(event.record, "a pull"); });
    const platform::tz::local_time present = local_clock()();
    std::lock_guard lock(persk::events_mutex);
    std::vector<persk::event_record> next = persk::events;
    const bool sound = store_pulled(next, std::move(pulled), pull_start);
    fix_events_in(next, [&present] { return present; });
    cleanup_in(next);
    persk::events = std::move(next);
    return sound;
}

void write_events() {
    try {
        write_events_file();
    } catch (const std::exception& failure) {
        platform::log::get("sync")->debug("pull: events.dat not written: {}", failure.what());
    }
}

void pull() {
    // The first pull of a run waits for the start-up restore, so that it pulls the restored accounts.
    wait_for_restore();
    std::lock_guard turn(pull_turn);
    const long long pull_start = wall_microseconds(platform::tz::machine_now());
    const pull_inputs asked = read_inputs();

    std::vector<pulled_event> pulled;
    if (asked.microsoft) pull_outlook(*asked.microsoft, asked.chosen.outlook.second, pulled);
    std::optional<std::string> google_started;
    if (asked.google) {
        google_started = utc_text_now();
        pull_google(*asked.google, asked.chosen.google.second, asked.lms, pulled);
    }
    platform::log::get("sync")->debug("pull: {} events from the cloud calendars", pulled.size());

    // Nothing may replace the store before the loader has put the stored events in it.
    wait_for_loaded_events();
    const bool sound = store_in_events(std::move(pulled), pull_start);
    if (google_started) move_lms_on(asked.lms, asked.chosen.google.second, *google_started);
    persk::refresh = 1;
    if (sound) {
        try {
            notify_event();
        } catch (const std::exception& failure) {
            platform::log::get("sync")->debug("pull: the new-event sound cannot play: {}", failure.what());
        }
    }
    write_events();
}

}  // namespace

void sync() {
    try {
        pull();
    } catch (const std::exception& failure) {
        platform::log::get("sync")->debug("pull ended: {}", failure.what());
    }
}

}  // namespace dalvo
