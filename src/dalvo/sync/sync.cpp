#include "dalvo/sync/sync.hpp"

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "dalvo/cloud/google_calendar_client.hpp"
#include "dalvo/cloud/microsoft_calendar_client.hpp"
#include "dalvo/data_files.hpp"
#include "dalvo/dates.hpp"
#include "dalvo/fix_events.hpp"
#include "dalvo/ordering.hpp"
#include "dalvo/sync/google_items.hpp"
#include "dalvo/sync/lms.hpp"
#include "dalvo/sync/load.hpp"
#include "dalvo/sync/match.hpp"
#include "dalvo/sync/notify.hpp"
#include "dalvo/sync/outlook_homes.hpp"
#include "dalvo/sync/pulled_records.hpp"
#include "dalvo/sync/series_end.hpp"
#include "dalvo/sync/sign_out.hpp"
#include "dalvo/sync/utc_text.hpp"
#include "dalvo/sync/whole_read.hpp"
#include "persk/persk.hpp"
#include "platform/http.hpp"
#include "platform/log.hpp"
#include "platform/timezones.hpp"

namespace dalvo {

namespace {

// Two pulls never overlap: a pull started while another runs waits for it, and then asks with the
// `lms` that the first one left.
std::mutex pull_turn;

// Without the service's clock, the local one, set back far enough for a clock that runs fast.
constexpr std::chrono::minutes clock_margin{5};

auto log() { return platform::log::get("sync"); }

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

// A chosen calendar that the account no longer has: no row of the picker can switch it off.
void drop_chosen(cloud_service service, const std::string& key) {
    std::lock_guard lock(persk::state_mutex);
    std::vector<std::string>& chosen =
        service == cloud_service::google ? persk::calendars.google.second : persk::calendars.outlook.second;
    std::erase(chosen, key);
}

// Direct reads of Outlook events whose calendar is not known, at most this many a pull; the rest
// wait for the next pulls.
constexpr int most_direct_reads = 25;

// The calendar behind a chosen name: of the account's calendars of that name, the one that most
// of the records linked under the name were read from, else the first listed.
const cloud::outlook_calendar* calendar_behind(const std::vector<cloud::outlook_calendar>& held,
                                               const std::string& name, const std::string& account,
                                               const std::vector<std::string>& linked_ids,
                                               const outlook_homes& homes) {
    const cloud::outlook_calendar* chosen = nullptr;
    std::size_t most = 0;
    for (const cloud::outlook_calendar& calendar : held) {
        if (calendar.name != name) continue;
        std::size_t read_there = 0;
        for (const std::string& id : linked_ids)
            if (homes.of(id) == outlook_home{account, calendar.id}) ++read_there;
        if (!chosen || read_there > most) {
            chosen = &calendar;
            most = read_there;
        }
    }
    return chosen;
}

struct outlook_pass {
    std::string account;  // empty: the account could not be told, and nothing is taken as deleted
    const linked_copies* linked = nullptr;
    outlook_homes* homes = nullptr;
    int direct_reads_left = most_direct_reads;
};

// After a whole read of `calendar` under `name` that listed `listed`: a copy linked under the name
// that it did not list is deleted when it was read in this calendar of this account before, or,
// when where it was read is not known, when a direct read finds it gone. Copies read in another
// calendar or account stay.
void note_unlisted_outlook(cloud::microsoft_calendar_client& account, const std::string& name,
                           const cloud::outlook_calendar& calendar, const std::set<std::string>& listed,
                           const cloud::retry_policy& patience, outlook_pass& pass, pull_result& into) {
    const outlook_home here{pass.account, calendar.id};
    for (const std::string& id : listed) pass.homes->set(id, here);
    std::size_t elsewhere = 0, unread = 0;
    for (auto copy = pass.linked->lower_bound({name, ""}); copy != pass.linked->end() && copy->first == name; ++copy) {
        const std::string& id = copy->second;
        if (listed.count(id)) continue;
        const std::optional<outlook_home> home = pass.homes->of(id);
        if (home == here) {
            into.deleted.push_back({cloud_service::outlook, name, id});
        } else if (home) {
            ++elsewhere;
        } else if (pass.direct_reads_left <= 0) {
            ++unread;
        } else {
            --pass.direct_reads_left;
            try {
                if (account.event_exists(id, patience))
                    pass.homes->set(id, {pass.account, ""});
                else
                    into.deleted.push_back({cloud_service::outlook, name, id});
            } catch (const cloud::grant_refused&) {
                throw;
            } catch (const std::exception& failure) {
                log()->warn("pull: an Outlook event of {} cannot be read by its id; its record stays: {}", name,
                            failure.what());
            }
        }
    }
    if (elsewhere > 0)
        log()->info("pull: the Outlook calendar now named {} is not the one {} of its records were read from (it was "
                    "renamed, another calendar has the name, or another account is signed in); they stay",
                    name, elsewhere);
    if (unread > 0)
        log()->info("pull: {} records of the Outlook calendar {} of unknown calendar wait for the next pull", unread,
                    name);
}

void pull_outlook(cloud::microsoft_calendar_client& account, const std::vector<std::string>& names,
                  const cloud::retry_policy& patience, std::chrono::sys_seconds now, outlook_homes& homes,
                  pull_result& into) {
    if (names.empty()) return;
    std::vector<cloud::outlook_calendar> held;
    try {
        held = account.calendars(patience);
    } catch (const cloud::grant_refused&) {
        throw;
    } catch (const std::exception& failure) {
        log()->warn("pull: the Outlook calendars cannot be listed; none is read: {}", failure.what());
        return;
    }
    outlook_pass pass;
    try {
        pass.account = account.account_id(patience);
    } catch (const cloud::grant_refused&) {
        throw;
    } catch (const std::exception& failure) {
        log()->warn("pull: the Microsoft account cannot be told; nothing of its calendars is taken as deleted: {}",
                    failure.what());
    }
    const linked_copies linked = copies_linked(cloud_service::outlook, names);
    pass.linked = &linked;
    pass.homes = &homes;
    for (const std::string& name : names) {
        std::vector<std::string> linked_ids;
        for (auto copy = linked.lower_bound({name, ""}); copy != linked.end() && copy->first == name; ++copy)
            linked_ids.push_back(copy->second);
        const cloud::outlook_calendar* calendar = calendar_behind(held, name, pass.account, linked_ids, homes);
        if (!calendar) {
            log()->warn("pull: the Outlook calendar {} no longer exists; it is no longer chosen", name);
            drop_chosen(cloud_service::outlook, name);
            continue;
        }
        cloud::outlook_listing listing;
        try {
            listing = account.list_events(*calendar, patience);
        } catch (const cloud::grant_refused&) {
            throw;
        } catch (const std::exception& failure) {
            log()->warn("pull: the Outlook calendar {} is skipped: {}", name, failure.what());
            continue;
        }
        for (const cloud::outlook_event& event : listing.events) {
            if (outlook_series_over(event, now)) {
                into.deleted.push_back({cloud_service::outlook, name, event.object_id});
                continue;
            }
            try {
                into.events.push_back({outlook_record(event, *calendar), cloud_service::outlook});
            } catch (const std::exception& failure) {
                log()->warn("pull: an event of the Outlook calendar {} is left out: {}", name, failure.what());
            }
        }
        if (!pass.account.empty()) note_unlisted_outlook(account, name, *calendar, listing.ids, patience, pass, into);
    }
}

struct google_pass {
    std::set<std::string> complete;  // the calendars read completely
    std::string started;             // the `lms` for the next pull
};

struct google_read {
    nlohmann::json answer;
    bool whole = false;  // every item of the calendar, not only the changes since a time
};

// The calendar's items changed since `since`, or all of them. Google keeps changes only for a
// while: a list of the changes since a time it no longer knows is refused with 410 Gone, and a
// full read of the calendar brings the store back in step.
google_read calendar_items(cloud::google_calendar_client& service, const std::string& id,
                           const std::optional<std::string>& since, const cloud::list_call& how) {
    try {
        return {service.events_list(id, since, how), !since};
    } catch (const cloud::grant_refused&) {
        throw;
    } catch (const cloud::cloud_error& failure) {
        if (!since || failure.status != 410) throw;
        log()->info("pull: Google no longer knows the changes of the calendar {}; it is read whole", id);
        return {service.events_list(id, std::nullopt, how), true};
    }
}

google_pass pull_google(cloud::google_calendar_client& service, const std::vector<std::string>& ids,
                        const std::optional<std::string>& since, const cloud::retry_policy& patience,
                        std::chrono::sys_seconds now, pull_result& into) {
    google_pass pass;
    std::optional<cloud::time_point> answered;
    const std::string local_zone = platform::tz::machine_zone();
    std::optional<std::set<std::string>> held;
    if (!ids.empty()) {
        try {
            bool listed = false;
            const nlohmann::json list = service.calendar_list({patience, &answered, &listed}, true);
            // Only a whole list tells that a chosen calendar is gone from the account.
            if (!listed || !list.contains("nextSyncToken"))
                throw cloud::cloud_error("the list is not known to be complete");
            held.emplace();
            for (const nlohmann::json& entry : list.at("items"))
                if (entry.is_object() && entry.contains("id") && entry["id"].is_string())
                    held->insert(entry["id"].get<std::string>());
        } catch (const cloud::grant_refused&) {
            throw;
        } catch (const std::exception& failure) {
            log()->warn("pull: the Google calendar list cannot be read: {}", failure.what());
        }
    }
    // A whole read lists no deleted event, so the events it no longer lists are the deleted ones.
    const linked_copies linked = copies_linked(cloud_service::google, ids);
    for (const std::string& id : ids) {
        if (held && !held->count(id)) {
            log()->warn("pull: the Google calendar {} is no longer in the account; it is no longer chosen", id);
            drop_chosen(cloud_service::google, id);
            continue;
        }
        google_read read;
        bool listed = false;
        try {
            read = calendar_items(service, id, since, {patience, answered ? nullptr : &answered, &listed});
        } catch (const cloud::grant_refused&) {
            throw;
        } catch (const std::exception& failure) {
            log()->warn("pull: the Google calendar {} is skipped: {}", id, failure.what());
            continue;
        }
        const nlohmann::json& items = read.answer["items"];
        read_google_items(items, id, local_zone, now, into);
        // Google marks the last page of a list with its sync token: a whole read without it may
        // have ended early, and what it did not list may still be there.
        const bool complete = listed && (!read.whole || read.answer.contains("nextSyncToken"));
        if (!complete) {
            log()->warn("pull: the read of the Google calendar {} is not known to be complete; nothing of it is "
                        "taken as deleted, and it is read again at the next pull", id);
            continue;
        }
        if (read.whole) note_unlisted(cloud_service::google, id, linked, google_item_ids(items), into);
        pass.complete.insert(id);
    }
    pass.started = utc_text(answered ? *answered : std::chrono::system_clock::now() - clock_margin);
    return pass;
}

// Matches what was pulled into a copy of the store, runs the upkeep on it and puts it in place,
// all under the store's lock, so no other writer sees a half-done pass. True when the new-event
// sound is due.
bool store_in_events(pull_result pulled, long long pull_start) {
    const platform::tz::local_time present = local_clock()();
    const wall_clock now = [&present] { return present; };
    std::lock_guard lock(persk::events_mutex);
    // Made with room for every pulled event, so that storing them moves no record.
    std::vector<persk::event_record> next;
    next.reserve(persk::events.size() + pulled.events.size());
    next.assign(persk::events.begin(), persk::events.end());
    const bool sound = store_pulled(next, std::move(pulled), pull_start, now);
    fix_events_in(next, now);
    cleanup_in(next);
    persk::events = std::move(next);
    return sound;
}

// Where the store's Outlook copies were read, for those it still links to.
void keep_homes(outlook_homes& homes) {
    std::set<std::string> linked;
    {
        std::lock_guard lock(persk::events_mutex);
        for (const persk::event_record& r : persk::events)
            for (const persk::cloud_link& link : r.microsoft_id)
                if (link.event_id) linked.insert(*link.event_id);
    }
    homes.keep_only(linked);
    try {
        homes.save();
    } catch (const std::exception& failure) {
        log()->warn("pull: {} not written: {}", outlook_homes::file_name, failure.what());
    }
}

void write_events() {
    try {
        write_events_file();
    } catch (const std::exception& failure) {
        log()->debug("pull: events.dat not written: {}", failure.what());
    }
}

void pull(const cloud::retry_policy& patience) {
    // The first pull of a run waits for the start-up restore, so that it pulls the restored accounts,
    // and nothing may change the store before the loader has put the stored events in it.
    wait_for_restore();
    wait_for_loaded_events();
    std::lock_guard turn(pull_turn);
    const long long pull_start = wall_microseconds(platform::tz::machine_now());
    // A series with no occurrence from here on is over.
    const auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    const pull_inputs asked = read_inputs();

    pull_result pulled;
    std::optional<outlook_homes> homes;
    if (asked.microsoft) {
        homes = outlook_homes::load();
        try {
            pull_outlook(*asked.microsoft, asked.chosen.outlook.second, patience, now, *homes, pulled);
        } catch (const cloud::grant_refused& refused) {
            sign_out_microsoft(asked.microsoft, refused.what());
        }
    }
    std::optional<google_pass> google;
    if (asked.google) {
        try {
            google = pull_google(*asked.google, asked.chosen.google.second, asked.lms, patience, now, pulled);
        } catch (const cloud::grant_refused& refused) {
            sign_out_google(asked.google, refused.what());
        }
    }
    log()->debug("pull: {} events and {} deletions from the cloud calendars", pulled.events.size(),
                 pulled.deleted.size());
    if (platform::http::requests_ended()) {
        // Cut short by the end of the program: what was read may be partial, so nothing is kept.
        log()->debug("pull: cut short by the end of the program; the store stays as it was");
        return;
    }

    const bool sound = store_in_events(std::move(pulled), pull_start);
    if (homes) keep_homes(*homes);
    if (google) move_lms_on(asked.lms, google->complete, google->started);
    persk::refresh = 1;
    if (sound) {
        try {
            notify_event();
        } catch (const std::exception& failure) {
            log()->debug("pull: the new-event sound cannot play: {}", failure.what());
        }
    }
    write_events();
}

}  // namespace

void sync() { sync_with(cloud::patient); }

void sync_with(const cloud::retry_policy& patience) {
    try {
        pull(patience);
    } catch (const std::exception& failure) {
        log()->debug("pull ended: {}", failure.what());
    }
}

}  // namespace dalvo
