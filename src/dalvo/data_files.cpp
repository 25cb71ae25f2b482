#include "dalvo/data_files.hpp"

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

#include "dalvo/auth_file.hpp"
#include "dalvo/codec.hpp"
#include "dalvo/data_folder.hpp"
#include "dalvo/ordering.hpp"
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

void write_events_to(const std::filesystem::path& folder) {
    std::lock_guard turn(events_file_mutex);
    platform::paths::write_file_atomically(folder / "events.dat", events_bytes());
}

std::string notes_bytes() {
    std::lock_guard lock(persk::state_mutex);
    return codec::encode_notes(persk::notes);
}

std::string auth_bytes() {
    std::lock_guard lock(persk::state_mutex);
    return platform::protect::protect(codec::encode_auth(google_sign_in_bytes(), microsoft_sign_in_bytes()));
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

void load_sign_ins(const std::filesystem::path& folder) {
    guarded("cannot read auth.dat", [&] {
        std::optional<std::string> plain = platform::protect::unprotect(platform::paths::read_file(folder / "auth.dat"));
        if (!plain) throw std::runtime_error("cannot unprotect it");
        std::vector<codec::sign_in> saved = codec::decode_auth(*plain);
        if (saved.size() > 0) restore_google_sign_in(saved[0]);
        if (saved.size() > 1) restore_microsoft_sign_in(saved[1]);
    });
}

void load_alarms(const std::filesystem::path& folder) {
    guarded("cannot read alarms.dat", [&] {
        auto stored = codec::decode_alarms(platform::paths::read_file(folder / "alarms.dat"));
        if (!stored) throw std::runtime_error("it holds no list of alarms");
        // Alarms and timers set before the file was read stay, after the stored ones.
        auto merge = [&] {
            std::lock_guard lock(persk::state_mutex);
            stored->insert(stored->end(), persk::alarms.begin(), persk::alarms.end());
            persk::alarms = std::move(*stored);
        };
        if (!on_window([&](persk::main_window&) { merge(); })) merge();
    });
}

// Whether the loader has read notes.dat (or found none), and the work waiting for that; both
// under `persk::state_mutex`, which also guards the notes.
bool notes_read = false;
std::vector<std::function<void()>> waiting_for_notes;

void load_notes(const std::filesystem::path& folder) {
    std::lock_guard lock(persk::state_mutex);
    guarded("cannot read notes.dat", [&] {
        auto stored = codec::decode_notes(platform::paths::read_file(folder / "notes.dat"));
        if (!stored) throw std::runtime_error("it holds no notes");
        persk::notes = std::move(*stored);
    });
    notes_read = true;
    for (auto& work : std::exchange(waiting_for_notes, {})) guarded("cannot finish a save of notes", work, spdlog::level::warn);
}

void load_events(const std::filesystem::path& folder) {
    guarded("cannot read events.dat", [&] {
        auto stored = codec::decode_events(platform::paths::read_file(folder / "events.dat"));
        if (!stored) throw std::runtime_error("it holds no list of events");
        // Read by doubling its room: what is left over would stay with the store all day.
        stored->shrink_to_fit();
        {
            std::lock_guard lock(persk::events_mutex);
            persk::events = std::move(*stored);
        }
        mark_events_loaded();
        bool reached = on_window([](persk::main_window& window) {
            std::string view = window.focused_view();
            window.change_view(view.empty() ? "Date View." : view);
        });
        if (!reached || !on_window([](persk::main_window& window) { window.update_days(0); }))
            throw std::runtime_error("the window cannot be reached");
    });
    mark_events_loaded();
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
    if (error) platform::log::get("dalvo")->warn("cannot create {}: {}", folder.string(), error.message());
    using platform::paths::write_file_atomically;
    saving("cannot write settings.dat",
           [&] { write_file_atomically(folder / "settings.dat", codec::encode_settings(current_settings())); });
    saving("cannot write auth.dat", [&] { write_file_atomically(folder / "auth.dat", auth_bytes()); });
    saving("cannot write events.dat", [&] { write_events_to(folder); });
    saving("cannot write alarms.dat", [&] { write_file_atomically(folder / "alarms.dat", alarms_bytes()); });
    saving("cannot write notes.dat", [&] { write_file_atomically(folder / "notes.dat", notes_bytes()); });
}

void load_settings(const std::string& path) {
    const std::filesystem::path folder(path);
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
        settings_record stored;
        const std::size_t positions = codec::decode_settings(platform::paths::read_file(folder / "settings.dat"), stored);
        apply_settings(stored, positions);
        return positions > 0;
    } catch (const std::exception& error) {
        platform::log::get("dalvo")->debug("cannot read settings.dat: {}", error.what());
        return false;
    }
}

void write_events_file() { write_events_to(data_folder()); }

void write_notes_file() { platform::paths::write_file_atomically(data_folder() / "notes.dat", notes_bytes()); }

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
