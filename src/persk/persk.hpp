// The shared state of the whole application: every value that lives across screens,
// handlers and threads, and the fixed vocabulary the modules share.
//
// Threads: `events` (and events.dat) belong to `events_mutex`. An operation that replaces or
// changes `events` holds it for its pass, or works on a snapshot it then swaps in. Never hold it
// while showing a dialog, waiting for the toolkit thread or calling the network. The other values
// that worker threads write are guarded by `state_mutex` or are atomics. Each value says who writes
// it: the main thread (which becomes the toolkit thread once the window is made), the toolkit
// thread (handlers and timers), the loader, the sync thread, the save thread or an alarm thread.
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

// The program's version, for the window title, the update check and the error report; fixed.
inline const std::string version = "3.2.2";

// 1 when the data folder is ./data (portable use), else 0; set by choose_data_folder at start (main thread).
extern std::atomic<int> portable;
// The user's clocks, IANA zone names; from settings.dat at start, then the Clock screens (toolkit thread).
extern std::vector<std::string> clocks;

// Guards `events` and the writes of events.dat.
extern std::mutex events_mutex;
// The event store; under events_mutex, written by the loader, the sync thread and the toolkit thread.
extern std::vector<event_record> events;

// The one current short sound; replaced only through `play` or `replace_handle` (toolkit thread for
// chimes and previews, sync thread for the new-event sound).
extern std::shared_ptr<platform::sound_stream> handle;

// The main clock, one of `clocks`; from settings.dat or the machine zone at start, then the Clock screen.
extern std::optional<std::string> main_clock;
// The five screen names of every "Screen Selection." list; fixed.
extern const std::vector<std::string> screens;
// Set to 1 by the sync thread after a pull; the tick (toolkit thread) takes it back to 0 and refills.
extern std::atomic<int> refresh;
// Pending alarms and timers; the loader merges alarms.dat in, the Clock screens and the tick change it.
extern std::vector<alarm_entry> alarms;
// The Google redirect address, `site` + "google_auth.php"; set by initialise() at start.
extern std::string google_url;
// The five Google Calendar scopes the sign-in asks for; fixed.
extern const std::vector<std::string> google_scopes;
// Each day's note lines; written by the loader (notes.dat) and the notes editor (toolkit thread).
extern notes_book notes;
// Google sign-in saved in auth.dat; the loader, the Google sign-in, and a sign-out when Google refuses it.
extern std::shared_ptr<dalvo::cloud::google_credentials> google_code;
// The eleven Microsoft permissions the sign-in asks for; fixed.
extern const std::vector<std::string> microsoft_scopes;
// The Microsoft redirect address, `site` + "microsoft_calendar.php"; set by initialise() at start.
extern std::string microsoft_url;
// Microsoft token store saved in auth.dat; the loader, the Microsoft sign-in, and a sign-out when refused.
extern std::shared_ptr<dalvo::cloud::textbackend> microsoft_code;
// The Google and Outlook calendars kept in step; from settings.dat at start, then the calendar picker.
extern calendar_choice calendars;
// The twelve sound names (files sounds/<name>.ogg); fixed.
extern const std::vector<std::string> sounds;
// Whether a pull plays the new-event sound; the Settings screen writes it (toolkit thread).
extern std::atomic<bool> event_notify;
// The stopwatch's start and laps; the stopwatch screen (toolkit thread) only.
extern stopwatch_state timer;
// 1 while the years list is re-centred, so its own selection events do not re-centre it (toolkit thread).
extern int ah;
// ISO 3166 codes of the time-zone database; set by initialise() at start.
extern std::vector<std::string> countries;
// Sound name of alarms and reminders; from settings.dat at start, then the Settings screen.
extern std::string alarmsound;
// Until when the new-event sound stays quiet, in seconds since the epoch (0: none yet); the sync thread.
extern double last_notify;
// Sorted country names for the add-a-clock screen; filled by the loader.
extern std::vector<std::string> cnames;
// Whether times show seconds; from settings.dat at start, then the Settings screen.
extern bool show_seconds;
// The chime rule ("Never.", "Hourly.", ...); from settings.dat at start, then the Settings screen.
extern std::string bong;
// Sound name of the time chime; from settings.dat at start, then the Settings screen.
extern std::string bongsound;
// Application volume, 0.0 to 1.0; from settings.dat at start, then the Settings screen.
extern double appvolume;
// The hour format, 12 or 24; from settings.dat at start, then the Settings screen, while the sync
// thread builds records with it.
extern std::atomic<int> format;
// Weekday names, Monday first; fixed.
extern const std::vector<std::string> days;
// Month names, January first; fixed.
extern const std::vector<std::string> months;
// The new-event wizard's stage (0 date and time, 1 details); the wizard (toolkit thread).
extern int event_stage;
using wizard_slot = std::variant<int, std::string>;
// The wizard's eleven answers so far; the wizard (toolkit thread).
extern std::vector<wizard_slot> event_temp;
// Name of the screen shown now, none after a sub-screen closes; the toolkit thread.
extern std::optional<std::string> which;
// The minute whose reminders the tick has raised (-1: none yet); the tick (toolkit thread).
extern int last_reminder;
// Event categories for the wizard; the loader collects them, the wizard and the Events screen change them.
extern std::vector<std::string> categories;
// The 91 repetition choices, "Never." first; fixed.
extern const std::vector<std::string> slist;
// The steps of each `slist` choice, same order; fixed.
extern const std::vector<repeat_steps> tlist;
// Google web-client configuration that the gate `agg` builds from the settings at each Google sign-in.
extern std::shared_ptr<dalvo::cloud::google_client_config> CLIENT_CONFIG;
// Signed-in Google client (null: none); the loader restores it, the sign-in sets it, a refusal clears it.
extern std::shared_ptr<dalvo::cloud::google_calendar_client> gao;
// When the next pull starts, in seconds since the epoch (0: at the next tick); the toolkit thread.
extern std::atomic<double> sync_time;
// UTC time from which the Google pull asks only for changes; the sync thread, reset on the toolkit thread.
extern std::optional<std::string> lms;
// Signed-in Microsoft account (null: none); the loader restores it, the sign-in sets it, a refusal clears it.
extern std::shared_ptr<dalvo::cloud::microsoft_calendar_client> mao;
// The loader's progress text, none once it has finished; the loader.
extern std::optional<std::string> status;

// Values that other modules set at run time; empty until their writer sets them.
// The error logger; set by the launcher for the whole run (main thread).
extern quennet::tarvin* log;
// The main window, set by its constructor (toolkit thread).
extern main_window* frame;
// The main window once the start has made it; what the data module and sync call (set by the toolkit thread).
extern main_window* cl;
// The data folder as text; set by choose_data_folder at start (main thread).
extern std::string path;
// The guard number the credential gates compare; set before each gate call (toolkit thread or loader).
extern std::optional<long long> token;
// Microsoft (application id, first secret) from the gate `lag`; the sign-in or the loader.
extern std::optional<std::pair<std::string, std::string>> MC;
// Microsoft (application id, second secret) from the gate `lag`; nothing reads it.
extern std::optional<std::pair<std::string, std::string>> gcc;
// The machine's IANA zone; recorded by the loader.
extern std::optional<std::string> localtz;

// Guards the values above that worker threads write (sign-ins, alarms, notes, categories,
// cnames, status, lms, last_notify, localtz, MC, gcc, CLIENT_CONFIG), and `appvolume`, which the
// sync thread reads through `play`.
extern std::recursive_mutex state_mutex;

}  // namespace persk
