#include "dalvo/data_files.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <iterator>
#include <mutex>
#include <stdexcept>
#include <utility>
#include <vector>

#include <sodium.h>

#include "dalvo/auth_file.hpp"
#include "dalvo/codec.hpp"
#include "dalvo/damaged_files.hpp"
#include "dalvo/data_folder.hpp"
#include "dalvo/event_record.hpp"
#include "dalvo/ordering.hpp"
#include "dalvo/stored_ranges.hpp"
#include "dalvo/sync/load.hpp"
#include "persk/persk.hpp"
#include "platform/log.hpp"
#include "platform/paths.hpp"
#include "platform/protect.hpp"

namespace dalvo {

namespace {

// Writers of events.dat take turns here; each takes its copy of the store only once its turn
// has come, so a later writer never has its newer store overwritten by an older one.
std::mutex events_file_mutex;

std::mutex loaded_mutex;
std::condition_variable loaded_changed;
bool loaded = false;

// The files the loader reads. From the moment a loader is announced until it has read a file, no
// writer may replace that file: what it would write lacks what the file holds.
enum loader_file : std::size_t { auth_file, alarms_file, notes_file, events_file, loader_files };
std::mutex reads_mutex;
std::condition_variable reads_changed;
std::array<bool, loader_files> unread{};

void expect_reads() {
    std::lock_guard lock(reads_mutex);
    unread.fill(true);
}

void read_done(loader_file file) {
    {
        std::lock_guard lock(reads_mutex);
        unread[file] = false;
    }
    reads_changed.notify_all();
}

// However the loader ends, no writer waits on it any longer.
struct all_read {
    ~all_read() {
        for (std::size_t file = 0; file < loader_files; ++file) read_done(static_cast<loader_file>(file));
    }
};

void wait_until_read(loader_file file) {
    std::unique_lock lock(reads_mutex);
    reads_changed.wait(lock, [&] { return !unread[file]; });
}

void mark_events_loaded() {
    {
        std::lock_guard lock(loaded_mutex);
        loaded = true;
    }
    loaded_changed.notify_all();
}

void set_status(std::optional<std::string> text) {
    std::lock_guard lock(persk::state_mutex);
    persk::status = std::move(text);
}

settings_record current_settings() {
    std::lock_guard lock(persk::state_mutex);
    return {persk::clocks, persk::main_clock, persk::show_seconds, persk::format, persk::alarmsound,
            persk::bong,   persk::bongsound,  persk::appvolume,    persk::calendars};
}

void apply_settings(const settings_record& s, std::size_t positions) {
    std::lock_guard lock(persk::state_mutex);
    const std::function<void()> copy[] = {
        [&] { persk::clocks = s.clocks; },         [&] { persk::main_clock = s.main_clock; },
        [&] { persk::show_seconds = s.show_seconds; }, [&] { persk::format = s.format; },
        [&] { persk::alarmsound = s.alarmsound; }, [&] { persk::bong = s.bong; },
        [&] { persk::bongsound = s.bongsound; },   [&] { persk::appvolume = s.appvolume; },
        [&] { persk::calendars = s.calendars; },
    };
    for (std::size_t i = 0; i < positions && i < std::size(copy); ++i) copy[i]();
}

std::string events_bytes() {
    std::lock_guard lock(persk::events_mutex);
    return codec::encode_events(persk::events);
}

// Every write of a data file: the original of a file that did not read whole is kept aside
// first, and a file that cannot be written is reported (the user hears of each file once).
void replace_file(const std::filesystem::path& folder, const char* name, const std::string& bytes) {
    const std::filesystem::path file = folder / name;
    try {
        keep_damaged_aside(file);
        platform::paths::write_file_atomically(file, bytes);
    } catch (const std::runtime_error& failure) {
        report_unwritable_file(file, failure.what());
        throw;
    }
}

void write_events_to(const std::filesystem::path& folder) {
    wait_until_read(events_file);
    std::lock_guard turn(events_file_mutex);
    replace_file(folder, "events.dat", events_bytes());
}

std::string notes_bytes() {
    std::lock_guard lock(persk::state_mutex);
    return codec::encode_notes(persk::notes);
}

std::string auth_bytes() {
    std::string plain;
    {
        std::lock_guard lock(persk::state_mutex);
        plain = codec::encode_auth(google_sign_in_bytes(), microsoft_sign_in_bytes());
    }
    // Sealed without the lock: asking the Secret Service for the key may take its time.
    std::string sealed = platform::protect::protect(plain);
    sodium_memzero(plain.data(), plain.size());
    return sealed;
}

std::string alarms_bytes() {
    std::lock_guard lock(persk::state_mutex);
    return codec::encode_alarms(persk::alarms);
}

// Runs one guarded step of the loader or the save; a failure is logged and the next step runs.
// A file the loader does not find is the usual first start, not a fault.
template <class step>
void guarded(const char* what, step&& work, spdlog::level::level_enum level = spdlog::level::debug) {
    try {
        work();
    } catch (const std::exception& error) {
        platform::log::get("dalvo")->log(level, "{}: {}", what, error.what());
    }
}

template <class step>
void saving(const char* what, step&& work) {
    guarded(what, std::forward<step>(work), spdlog::level::warn);
}

// Runs window work on the toolkit thread and waits for it; false when there is no window to do it.
bool on_window(const std::function<void(persk::main_window&)>& work) {
    persk::main_window* window = persk::cl;
    if (!window) return false;
    return window->on_ui([&] { work(*window); });
}

// The bytes of a data file the loader reads; nothing when there is none (a first start). A file
// that is there and cannot be read is noted damaged.
std::optional<std::string> stored_bytes(const std::filesystem::path& file) {
    std::error_code error;
    if (!std::filesystem::exists(std::filesystem::symlink_status(file, error))) return std::nullopt;
    try {
        return platform::paths::read_file(file);
    } catch (const std::exception& failure) {
        note_damaged(file, failure.what());
        throw;
    }
}

// Notes a file whose read lost something.
void check_whole(const std::filesystem::path& file, const codec::read_report& report, const char* entries) {
    if (report.whole) return;
    std::string what = std::to_string(report.read) + " " + entries + " read";
    if (report.declared) what += " of " + std::to_string(*report.declared);
    if (report.lost) what += ", damage or an entry of the wrong kind met " + std::to_string(report.lost) + " times";
    note_damaged(file, what);
}

// Reads and decodes a data file the loader reads: nothing when there is none. A file that did not
// read whole is noted; one that holds nothing of its kind fails.
template <class decoder>
auto read_stored(const std::filesystem::path& file, decoder decode, const char* entries) {
    decltype(decode(std::string(), nullptr)) stored;
    const std::optional<std::string> bytes = stored_bytes(file);
    if (!bytes) return stored;
    codec::read_report report;
    stored = decode(*bytes, &report);
    check_whole(file, report, entries);
    if (!stored) throw std::runtime_error(std::string("it holds no ") + entries);
    return stored;
}

// auth.dat was there and could not be opened this run (its key was out of reach). Saving the
// sign-ins of this run over it would write none in their place.
std::atomic<bool> auth_unopened{false};

bool signed_in_now() {
    std::lock_guard lock(persk::state_mutex);
    return persk::google_code || persk::microsoft_code;
}

void load_sign_ins(const std::filesystem::path& folder) {
    guarded("cannot read auth.dat", [&] {
        const std::filesystem::path file = folder / "auth.dat";
        const std::optional<std::string> sealed = stored_bytes(file);
        if (!sealed) return;
        std::optional<std::string> plain = platform::protect::unprotect(*sealed);
        if (!plain) {
            note_damaged(file, "it cannot be opened with the user's key");
            auth_unopened = true;
            throw std::runtime_error("cannot unprotect it");
        }
        std::vector<codec::sign_in> saved = codec::decode_auth(*plain);
        if (saved.size() < 2) note_damaged(file, "it holds " + std::to_string(saved.size()) + " of the two sign-ins");
        if (saved.size() > 0) restore_google_sign_in(saved[0]);
        if (saved.size() > 1) restore_microsoft_sign_in(saved[1]);
    });
    read_done(auth_file);
}

void load_alarms(const std::filesystem::path& folder) {
    guarded("cannot read alarms.dat", [&] {
        const std::filesystem::path file = folder / "alarms.dat";
        auto stored = read_stored(file, codec::decode_alarms, "alarms");
        if (!stored) return;
        if (const std::size_t impossible = drop_impossible_alarms(*stored, "alarms.dat"))
            note_damaged(file, std::to_string(impossible) + " alarms at no time of day left out");
        // Alarms and timers set before the file was read stay, after the stored ones.
        auto merge = [&] {
            std::lock_guard lock(persk::state_mutex);
            stored->insert(stored->end(), persk::alarms.begin(), persk::alarms.end());
            persk::alarms = std::move(*stored);
        };
        if (!on_window([&](persk::main_window&) { merge(); })) merge();
    });
    read_done(alarms_file);
}

// Whether the loader has read notes.dat (or found none), and the work waiting for that; both
// under `persk::state_mutex`, which also guards the notes.
bool notes_read = false;
std::vector<std::function<void()>> waiting_for_notes;

void load_notes(const std::filesystem::path& folder) {
    std::lock_guard lock(persk::state_mutex);
    guarded("cannot read notes.dat", [&] {
        auto stored = read_stored(folder / "notes.dat", codec::decode_notes, "days of notes");
        if (!stored) return;
        persk::notes = std::move(*stored);
    });
    notes_read = true;
    // The saves waiting here write notes.dat themselves; the lock keeps every other writer
    // from reading the notes before they are in.
    read_done(notes_file);
    for (auto& work : std::exchange(waiting_for_notes, {})) guarded("cannot finish a save of notes", work, spdlog::level::warn);
}

void load_events(const std::filesystem::path& folder) {
    bool read = false;
    guarded("cannot read events.dat", [&] {
        const std::filesystem::path file = folder / "events.dat";
        auto stored = read_stored(file, codec::decode_events, "events");
        if (!stored) return;
        if (const std::size_t unfit = drop_unfit_records(*stored, "events.dat"))
            note_damaged(file, std::to_string(unfit) + " events that cannot be kept left out");
        // Events added before the file was read (the wizard, an import) stay, after the stored ones.
        std::lock_guard lock(persk::events_mutex);
        stored->insert(stored->end(), std::make_move_iterator(persk::events.begin()),
                       std::make_move_iterator(persk::events.end()));
        // Read by doubling its room: what is left over would stay with the store all day.
        stored->shrink_to_fit();
        persk::events = std::move(*stored);
        read = true;
    });
    // Whatever the read gave, the pulls and the writers of events.dat go on from here, before the
    // window work below waits for the toolkit thread.
    mark_events_loaded();
    read_done(events_file);
    if (!read) return;
    guarded("cannot regroup the loaded events", [] {
        bool reached = on_window([](persk::main_window& window) {
            std::string view = window.focused_view();
            window.change_view(view.empty() ? "Date View." : view);
        });
        if (!reached || !on_window([](persk::main_window& window) { window.update_days(0); }))
            throw std::runtime_error("the window cannot be reached");
    });
}

void collect_categories() {
    std::vector<std::string> found;
    {
        std::lock_guard lock(persk::events_mutex);
        for (const persk::event_record& record : persk::events)
            if (std::find(found.begin(), found.end(), record.category) == found.end()) found.push_back(record.category);
    }
    std::lock_guard lock(persk::state_mutex);
    for (std::string& category : found)
        if (std::find(persk::categories.begin(), persk::categories.end(), category) == persk::categories.end())
            persk::categories.push_back(std::move(category));
}

}  // namespace

void save() {
    const std::filesystem::path folder = data_folder();
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) report_unwritable_folder(folder, "cannot create it: " + error.message());
    // Each file only once the loader has read it (if it still reads), so nothing it holds is lost.
    saving("cannot write settings.dat",
           [&] { replace_file(folder, "settings.dat", codec::encode_settings(current_settings())); });
    saving("cannot write auth.dat", [&] {
        wait_until_read(auth_file);
        // Kept as it is for a later run that reaches its key, unless the user signed in anew.
        if (auth_unopened && !signed_in_now()) {
            platform::log::get("dalvo")->info("auth.dat is left as it is: it could not be opened in this run");
            return;
        }
        replace_file(folder, "auth.dat", auth_bytes());
    });
    saving("cannot write events.dat", [&] { write_events_to(folder); });
    saving("cannot write alarms.dat", [&] {
        wait_until_read(alarms_file);
        replace_file(folder, "alarms.dat", alarms_bytes());
    });
    saving("cannot write notes.dat", [&] {
        wait_until_read(notes_file);
        replace_file(folder, "notes.dat", notes_bytes());
    });
}

void announce_loader() { expect_reads(); }

void load_settings(const std::string& path) {
    const std::filesystem::path folder(path);
    expect_reads();
    auth_unopened = false;
    all_read end;
    set_status("Loading Settings.");
    set_status("Loading Authenticated Calendars.");
    load_sign_ins(folder);
    set_status("Loading Events.");
    load_alarms(folder);
    load_notes(folder);
    load_events(folder);
    set_status("handling categorisation...");
    guarded("cannot collect the categories", collect_categories, spdlog::level::warn);
    guarded("cannot order the events", cleanup, spdlog::level::warn);
    set_status("Authenticating...");
    guarded("cannot restore the sign-ins", load, spdlog::level::warn);
    set_status(std::nullopt);
}

bool read_settings(const std::filesystem::path& folder) {
    try {
        const std::filesystem::path file = folder / "settings.dat";
        const std::optional<std::string> bytes = stored_bytes(file);
        if (!bytes) return false;
        settings_record stored;
        codec::read_report report;
        const std::size_t positions = codec::decode_settings(*bytes, stored, &report);
        check_whole(file, report, "settings");
        if (const std::size_t settled = settle_settings(stored, positions))
            note_damaged(file, std::to_string(settled) + " settings out of range left out or put back to their defaults");
        apply_settings(stored, positions);
        return positions > 0;
    } catch (const std::exception& error) {
        platform::log::get("dalvo")->debug("cannot read settings.dat: {}", error.what());
        return false;
    }
}

void write_events_file() { write_events_to(data_folder()); }

void write_notes_file() { replace_file(data_folder(), "notes.dat", notes_bytes()); }

void after_notes_read(std::function<void()> work) {
    std::lock_guard lock(persk::state_mutex);
    if (notes_read) {
        work();
    } else {
        waiting_for_notes.push_back(std::move(work));
    }
}

bool events_loaded() {
    std::lock_guard lock(loaded_mutex);
    return loaded;
}

void wait_for_loaded_events() {
    std::unique_lock lock(loaded_mutex);
    loaded_changed.wait(lock, [] { return loaded; });
}

}  // namespace dalvo
