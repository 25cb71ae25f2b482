/*
 * Prepares the calendar sync at start: the machine's zone, the country names, then the Google and
 * Microsoft sign-ins, in that order. Each step's standard exceptions are caught and logged, so a
 * failed step does not keep the next from running. Shared values in persk are read and written
 * under state_mutex, but the token refresh and the name lookups run with the lock released. When
 * load ends, wait_for_restore lets its callers go, whether or not the sign-ins came back.
 */
#include "dalvo/sync/load.hpp"

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "dalvo/cloud/google_calendar_client.hpp"
#include "dalvo/cloud/microsoft_calendar_client.hpp"
#include "dalvo/sync/gates.hpp"
#include "dalvo/sync/sign_out.hpp"
#include "persk/persk.hpp"
#include "platform/countries.hpp"
#include "platform/log.hpp"
#include "platform/timezones.hpp"

namespace dalvo {

namespace {

std::mutex restore_mutex;
std::condition_variable restore_ended;
// Guarded by restore_mutex and never set back to false, so a wait that begins after load has ended
// returns at once.
bool restored = false;

// Lets the waiting pulls go when `load` ends, however it ends.
struct restore_end {
    ~restore_end() {
        {
            std::lock_guard lock(restore_mutex);
            restored = true;
        }
        restore_ended.notify_all();
    }
};

template <class step>
void guarded(const char* what, step&& work) {
    try {
        work();
    } catch (const std::exception& error) {
        platform::log::get("dalvo")->warn("{}: {}", what, error.what());
    }
}

void record_local_zone() {
    std::string zone = platform::tz::machine_zone();
    std::lock_guard lock(persk::state_mutex);
    persk::localtz = std::move(zone);
}

// Built aside and put in place whole, so the add-a-clock screen never sees half a list.
void list_country_names() {
    std::vector<std::string> codes;
    {
        std::lock_guard lock(persk::state_mutex);
        codes = persk::countries;
    }
    std::vector<std::string> names;
    for (const std::string& code : codes)
        if (auto name = platform::countries::name_of(code)) names.push_back(std::move(*name));
    std::lock_guard lock(persk::state_mutex);
    names.insert(names.begin(), persk::cnames.begin(), persk::cnames.end());
    std::sort(names.begin(), names.end());
    persk::cnames = std::move(names);
}

void restore_google() {
    std::shared_ptr<cloud::google_credentials> saved;
    {
        std::lock_guard lock(persk::state_mutex);
        saved = persk::google_code;
    }
    if (!saved) return;
    // Every time, whether or not the saved access token has run out.
    try {
        // Just a refused grant is handled here; another failure passes on to guarded, with the
        // saved sign-in not forgotten and no client set up.
        saved->refresh();
    } catch (const cloud::grant_refused& refused) {
        // Only a new sign-in brings it back: the next save stores none.
        forget_google_sign_in(saved, refused.what());
        return;
    }
    auto client = std::make_shared<cloud::google_calendar_client>(saved);
    {
        std::lock_guard lock(persk::state_mutex);
        persk::gao = client;
    }
    relabel_account("google", "Edit which calendars are synced for Google Calendar.");
}

void restore_microsoft() {
    std::shared_ptr<cloud::textbackend> saved;
    {
        std::lock_guard lock(persk::state_mutex);
        saved = persk::microsoft_code;
    }
    if (!saved) return;
    {
        std::lock_guard lock(persk::state_mutex);
        // The gate opens just to a token holding the guard number, so this must come before lag;
        // lag takes state_mutex itself, hence the lock ends first.
        persk::token = guard_number();
    }
    lag();
    std::pair<std::string, std::string> credentials;
    {
        std::lock_guard lock(persk::state_mutex);
        // Without a valid guard number lag changes nothing and reports nothing, so a missing pair
        // first shows here.
        if (!persk::MC) throw std::runtime_error("no Microsoft client credentials");
        credentials = *persk::MC;
    }
    // Nothing is sent yet: whether the saved token still works shows at the first call.
    auto account = std::make_shared<cloud::microsoft_calendar_client>(credentials, saved);
    {
        std::lock_guard lock(persk::state_mutex);
        persk::mao = account;
    }
    relabel_account("microsoft", "Edit which calendars are synced for Microsoft Calendar.");
}

}  // namespace

void load() {
    // Declared first so that it is destroyed last: the waiting pulls go on after all four steps,
    // or when something is thrown past guarded.
    restore_end end;
    guarded("cannot tell the machine's time zone", record_local_zone);
    guarded("cannot list the country names", list_country_names);
    guarded("cannot restore the Google sign-in", restore_google);
    guarded("cannot restore the Microsoft sign-in", restore_microsoft);
}

void wait_for_restore() {
    std::unique_lock lock(restore_mutex);
    restore_ended.wait(lock, [] { return restored; });
}

}  // namespace dalvo
