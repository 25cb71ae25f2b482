// The one-second tick: wake-up, alarms, refresh, sync schedule, time and date, chimes, reminders.
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "dalvo/dates.hpp"
#include "dalvo/repetition.hpp"
#include "dalvo/texts.hpp"
#include "persk/play.hpp"
#include "platform/audio.hpp"
#include "platform/log.hpp"
#include "platform/memory.hpp"
#include "program/field_write.hpp"
#include "program/mywin.hpp"
#include "program/single_copy.hpp"
#include "program/workers.hpp"

namespace {

constexpr long long day_seconds = 86400;

long long wall_seconds(const platform::tz::local_time& reading) {
    return dalvo::wall_microseconds(reading.year, reading.month, reading.day, reading.hour, reading.minute,
                                    reading.second) /
           1'000'000;
}

long long floor_mod(long long value, long long divisor) {
    const long long rest = value % divisor;
    return rest < 0 ? rest + divisor : rest;
}

// Whether the time of day `at` (seconds) fell in the wall-clock seconds after `previous` up to
// `now`. With no previous pass, or a clock set back, only the current second counts.
bool fell_due(long long at, std::optional<long long> previous, long long now) {
    if (!previous || now <= *previous) return floor_mod(now, day_seconds) == at;
    const long long first = *previous + 1;
    if (now - first + 1 >= day_seconds) return true;
    const long long wait = floor_mod(at - floor_mod(first, day_seconds), day_seconds);
    return first + wait <= now;
}

void mix(std::size_t& key, std::size_t value) {
    key ^= value + 0x9e3779b97f4a7c15ULL + (key << 6) + (key >> 2);
}

// What the Calendar days and the Events lists show of the store: each record's date, time,
// texts and repetition, and the hour format of the rows.
std::size_t shown_store_key() {
    std::size_t key = static_cast<std::size_t>(persk::format);
    const std::hash<std::string> text_hash;
    std::lock_guard lock(persk::events_mutex);
    mix(key, persk::events.size());
    for (const persk::event_record& record : persk::events) {
        for (int field : {record.year, record.month, record.day, record.hour, record.minute})
            mix(key, static_cast<std::size_t>(field));
        for (int step : record.repeat) mix(key, static_cast<std::size_t>(step));
        mix(key, text_hash(record.text));
        mix(key, text_hash(record.category));
        mix(key, text_hash(record.datestr));
    }
    return key;
}

// The store as one fresh copy made here, on the toolkit thread. The loader and a pull build it
// on their own threads amid what they read (a decoded file, pages of answers); once those are
// freed, the records left scattered between them would hold those pages all day. Then the freed
// pages go back to the system.
void compact_store() {
    std::vector<persk::event_record> old;
    {
        std::lock_guard lock(persk::events_mutex);
        std::vector<persk::event_record> fresh(persk::events.begin(), persk::events.end());
        old.swap(persk::events);
        persk::events.swap(fresh);
    }
    old = {};
    platform::memory::give_back_freed();
}

}  // namespace

int Mywin::next_tick_delay() {
    // Each pass lands just after the turn of a second, so no wall-clock second goes without one.
    using namespace std::chrono;
    const auto into_second = duration_cast<milliseconds>(system_clock::now().time_since_epoch()) % 1000;
    return static_cast<int>(1000 - into_second.count()) + 20;
}

void Mywin::start_tick_timer() {
    // Only this timer: a pass that armed another one-shot timer again would push it a second
    // further each time, and it would never fire.
    timer.StartOnce(next_tick_delay());
}

void Mywin::handle_time() {
    // Started again first: the passes go on while a reminder box of this pass is open.
    start_tick_timer();
    try {
        tick_pass();
    } catch (const std::exception& failure) {
        // The pass ends here; the next one starts afresh. A failure that repeats is logged once.
        if (failure.what() != last_tick_failure_) {
            last_tick_failure_ = failure.what();
            platform::log::get("program")->debug("clock tick: {}", failure.what());
        }
    }
}

void Mywin::tick_pass() {
    wake_up();
    // One reading of the clock serves the whole pass: each costs a look at the machine's zone.
    platform::tz::local_time reading = read_clock();
    fire_due_alarms(reading);
    let_finished_sounds_go();

    int finished_sync = 1;
    if (persk::refresh.compare_exchange_strong(finished_sync, 0)) {
        change_view(focused_view() == "Category View." ? "Category View." : "Date View.");
        update_days(0);
        lists_store_key_ = shown_store_key();
        compact_store();
        reading = read_clock();  // a refill of a large store takes a while
    }

    const double now = read_epoch();
    // Worked out only while someone can see them: the fields ask for their texts as they come
    // into sight.
    if (clock->in_sight()) write_main_fields(reading, now);

    if (persk::sync_time < now) {
        persk::sync_time = now + 3600;
        if (sync_work) program::workers::start("sync", sync_work);
    }

    if (reading.second == 0) chime(reading.minute);

    if (persk::last_reminder == reading.minute) return;
    // Until the loader has filled the store there is nothing to scan; the minute is scanned at
    // the first pass after, so the reminders due now still come.
    if (!store_loaded()) return;
    persk::last_reminder = reading.minute;
    scan_reminders(reading);
    fix_events_work();
    refresh_lists_if_changed(reading);
    if (!compacted_after_load_) {
        compacted_after_load_ = true;
        compact_store();
    }
}

void Mywin::write_main_fields(const platform::tz::local_time& reading, double now) {
    std::string services = "Syncing:";
    {
        std::lock_guard lock(persk::state_mutex);
        if (persk::gao) services += " Google Calendar,";
        if (persk::mao) services += " Microsoft Calendar,";
    }
    if (services == "Syncing:") services += " None.";
    program::write_if_changed(status, "Time until next sync: " + dalvo::english_time(persk::sync_time - now) + ". " + services);
    program::write_if_changed(date, persk::days.at(static_cast<size_t>(reading.weekday)) + ", " +
                                        persk::months.at(static_cast<size_t>(reading.month - 1)) + " " +
                                        dalvo::ordinal(reading.day) + " " + std::to_string(reading.year));
    program::write_if_changed(clock, dalvo::format_time(reading.hour, reading.minute, reading.second));
}

void Mywin::chime(int minute) {
    // A chime that cannot sound costs only itself: the pass goes on to the scan.
    try {
        if (!dalvo::bong(minute)) return;
        const std::string file = "sounds/" + persk::bongsound + ".ogg";
        const double volume = persk::appvolume;
        persk::replace_handle([&] {
            auto chime = std::make_shared<platform::sound_stream>(file);
            chime->set_volume(volume);
            return chime;
        });
    } catch (const std::exception& failure) {
        if (failure.what() != last_chime_failure_) {
            last_chime_failure_ = failure.what();
            platform::log::get("program")->warn("chime: {}", failure.what());
        }
    }
}

void Mywin::refresh_lists_if_changed(const platform::tz::local_time& reading) {
    // The Calendar days and the Events list are refilled only when the store or the day changed:
    // a refill costs a pass over the store. Neither screen built: each fills itself when it is.
    if (!days && !categories) return;
    const std::size_t key = shown_store_key();
    const int day = (reading.year * 100 + reading.month) * 100 + reading.day;
    if (lists_store_key_ == key && lists_day_ == day) return;
    update_days(0);
    fill_events(0);
    lists_store_key_ = key;
    lists_day_ = day;
}

void Mywin::wake_up() {
    if (!program::single_copy::wake_requests_may_wait(persk::path) && !wake_request_left_) return;
    wake_request_left_ = false;
    bool asked = false;
    for (const std::filesystem::path& request : program::single_copy::wake_requests(persk::path)) {
        std::error_code error;
        if (!std::filesystem::exists(request, error)) continue;
        // Removed first: a request that cannot be removed shows nothing and is met again next pass.
        if (std::filesystem::remove(request, error) && !error) asked = true;
        else wake_request_left_ = true;
    }
    if (!asked) return;
    try {
        // Left on the Main Screen alone, the window is only shown again: the focus comes back to
        // where it was as the window becomes active, and a screen reader names the window first.
        // Else the switch puts the Main Screen in place while the window is still hidden and shows
        // it last; no cursor moves on the way (see hide_window), so the name is not cut off.
        if (!main_screen_alone()) showpanel(mainpanel);
        Show();
        Raise();
    } catch (const std::exception&) {
    }
}
bool Mywin::main_screen_alone() const {
    if (persk::which != "Main Screen.") return false;
    for (const wxWindow* child : GetChildren()) {
        if (child != mainpanel && !child->IsTopLevel() && child->IsShown()) return false;
    }
    return mainpanel->IsShown();
}

void Mywin::fire_due_alarms(const platform::tz::local_time& reading) {
    const long long now = wall_seconds(reading);
    const std::optional<long long> previous = last_alarm_pass_;
    last_alarm_pass_ = now;
    int fired = 0;
    {
        std::lock_guard lock(persk::state_mutex);
        for (auto entry = persk::alarms.begin(); entry != persk::alarms.end();) {
            const long long at = entry->hour * 3600LL + entry->minute * 60LL + entry->second;
            if (fell_due(at, previous, now)) {
                entry = persk::alarms.erase(entry);
                ++fired;
            } else {
                ++entry;
            }
        }
    }
    for (int n = 0; n < fired; ++n) timecomplete();
}

void Mywin::scan_reminders(const platform::tz::local_time& reading) {
    const long long now = dalvo::wall_microseconds(reading);
    struct due_now {
        bool at_time = false;
        bool ahead[3] = {false, false, false};  // in 15 minutes, in an hour, tomorrow
        bool any() const { return at_time || ahead[0] || ahead[1] || ahead[2]; }
    };
    const auto reminders_of = [&](const persk::event_record& what) {
        due_now due;
        due.at_time = what.year == reading.year && what.month == reading.month && what.day == reading.day &&
                      what.hour == reading.hour && what.minute == reading.minute;
        // Signed: only events still ahead by that much are reminded of.
        const long long ahead =
            (dalvo::wall_microseconds(what.year, what.month, what.day, what.hour, what.minute) - now) / 1'000'000;
        const auto wants = [&](size_t which) { return what.reminders.size() > which && what.reminders[which]; };
        // The distance first: the wishes are kept apart from the record and seldom need reading.
        due.ahead[0] = ahead > 880 && ahead < 920 && wants(0);
        due.ahead[1] = ahead > 3580 && ahead < 3620 && wants(1);
        due.ahead[2] = ahead > 86380 && ahead < 86420 && wants(2);
        return due;
    };
    // The records due now are copied out under the events lock; their boxes are shown without it,
    // while later passes, the upkeep and a pull go on.
    std::vector<persk::event_record> due;
    {
        std::lock_guard lock(persk::events_mutex);
        for (const persk::event_record& what : persk::events) {
            if (reminders_of(what).any()) due.push_back(what);
        }
    }
    static const char* const how[3] = {"in 15 minutes", "in an hour", "tomorrow"};
    for (const persk::event_record& what : due) {
        const due_now reminders = reminders_of(what);
        if (reminders.at_time) do_reminder(what);
        for (size_t which = 0; which < 3; ++which) {
            if (reminders.ahead[which]) do_reminder2(what, how[which]);
        }
    }
}
