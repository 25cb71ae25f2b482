// The shared state of the whole application: every value that lives across screens,
// handlers and threads, and the fixed vocabulary the modules share.
//
// Threads: `events` (and events.dat) belong to `events_mutex`. An operation that replaces or
// changes `events` holds it for its pass, or works on a snapshot it then swaps in. Never hold it
// while showing a dialog, waiting for the toolkit thread or calling the network. The other values
// that worker threads write are guarded by `state_mutex` or are atomics.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "persk/types.hpp"
#include "persk/window.hpp"

namespace platform {
class sound_stream;
}
namespace quennet {
class tarvin;
}
namespace dalvo::cloud {
class google_credentials;
class google_calendar_client;
class textbackend;
class microsoft_calendar_client;
struct google_client_config;
}  // namespace dalvo::cloud

namespace persk {

// Gives the values that depend on the settings (the maker's addresses, the guard number) and the
// time-zone database (`countries`) their values. The launcher calls it first; safe to call again.
void initialise();

inline const std::string version = "3.2.2";

extern std::atomic<int> portable;
extern std::vector<std::string> clocks;

extern std::mutex events_mutex;
extern std::vector<event_record> events;

// The one current short sound; replaced only through `play` or `replace_handle`.
extern std::shared_ptr<platform::sound_stream> handle;

extern std::optional<std::string> main_clock;
extern const std::vector<std::string> screens;
extern std::atomic<int> refresh;
extern std::vector<alarm_entry> alarms;
extern std::string google_url;
extern const std::vector<std::string> google_scopes;
extern notes_book notes;
extern std::shared_ptr<dalvo::cloud::google_credentials> google_code;
extern const std::vector<std::string> microsoft_scopes;
extern std::string microsoft_url;
extern std::shared_ptr<dalvo::cloud::textbackend> microsoft_code;
extern calendar_choice calendars;
extern const std::vector<std::string> sounds;
extern std::atomic<bool> event_notify;
extern stopwatch_state timer;
extern int ah;
extern std::vector<std::string> countries;
extern std::string alarmsound;
extern double last_notify;  // seconds since the epoch; 0: none yet
extern std::vector<std::string> cnames;
extern bool show_seconds;
extern std::string bong;
extern std::string bongsound;
extern double appvolume;
// Written by the Settings screen while the sync thread builds records with it.
extern std::atomic<int> format;
extern const std::vector<std::string> days;
extern const std::vector<std::string> months;
extern int event_stage;
using wizard_slot = std::variant<int, std::string>;
extern std::vector<wizard_slot> event_temp;
extern std::optional<std::string> which;
extern int last_reminder;
extern std::vector<std::string> categories;
extern const std::vector<std::string> slist;
extern const std::vector<repeat_steps> tlist;
extern std::shared_ptr<dalvo::cloud::google_client_config> CLIENT_CONFIG;
extern std::shared_ptr<dalvo::cloud::google_calendar_client> gao;
extern std::atomic<double> sync_time;  // seconds since the epoch; 0: at the next tick
extern std::optional<std::string> lms;
extern std::shared_ptr<dalvo::cloud::microsoft_calendar_client> mao;
extern std::optional<std::string> status;

// Values that other modules set at run time; empty until their writer sets them.
extern quennet::tarvin* log;
extern main_window* frame;
extern main_window* cl;
extern std::string path;
extern std::optional<long long> token;
extern std::optional<std::pair<std::string, std::string>> MC;
extern std::optional<std::pair<std::string, std::string>> gcc;
extern std::optional<std::string> localtz;

// Guards the values above that worker threads write (sign-ins, alarms, notes, categories,
// cnames, status, lms, last_notify, localtz, MC, gcc, CLIENT_CONFIG), and `appvolume`, which the
// sync thread reads through `play`.
extern std::recursive_mutex state_mutex;

}  // namespace persk
