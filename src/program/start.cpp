#include "program/start.hpp"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>

#include <wx/app.h>
#include <wx/event.h>
#include <wx/init.h>

#include "dalvo/data_files.hpp"
#include "dalvo/data_folder.hpp"
#include "dalvo/sync/sync.hpp"
#include "platform/audio.hpp"
#include "platform/instance_lock.hpp"
#include "platform/log.hpp"
#include "platform/paths.hpp"
#include "platform/process.hpp"
#include "platform/timezones.hpp"
#include "program/end.hpp"
#include "program/modal.hpp"
#include "program/outside_end.hpp"
#include "program/mywin.hpp"
#include "program/save_warning.hpp"
#include "program/single_copy.hpp"
#include "program/workers.hpp"

namespace program {

namespace {

class merivane_app : public wxApp {
public:
    bool OnInit() override { return true; }
};

// Without the lock file to go by: whether pid.pid names another running copy of Merivane. A
// process that merely has the stored id (ids are reused) is no copy of ours.
bool pid_file_names_another_copy(const std::filesystem::path& folder) {
    const std::filesystem::path pid_file = folder / "pid.pid";
    std::error_code error;
    if (!std::filesystem::exists(pid_file, error)) return false;
    try {
        std::ifstream in(pid_file);
        long long pid = 0;
        if (!(in >> pid) || pid <= 0) return false;
        in >> std::ws;
        if (!in.eof()) return false;
        if (pid == platform::process::current_pid()) return false;
        return platform::process::is_merivane(static_cast<int>(pid));
    } catch (const std::exception&) {
        return false;
    }
}

std::chrono::milliseconds longest_wait_for_an_end{std::chrono::seconds(60)};

// Told once the window exists: the start runs without a single-copy lock.
std::string unlocked_start_message;

// When another copy runs on this data folder: asks it to show itself. The first start to take the
// folder's lock runs and keeps it until its end; a start that finds it taken is the second copy,
// however close together the two began. A copy that is ending (saving at "Exit!") is waited for,
// and this start then runs; one still ending when the wait is over is told of, and this start ends
// without a request that would wake nobody. pid.pid still names the running copy for whoever
// reads it.
bool another_copy_runs(const std::filesystem::path& folder) {
    const auto log = platform::log::get("program");
    platform::instance_lock::ending_wait wait;
    wait.longest = longest_wait_for_an_end;
    wait.on_wait = [&log] { log->info("the copy that runs on this data folder is ending; waiting for its end"); };
    std::vector<std::string> faults;
    switch (platform::instance_lock::take(program::single_copy::lock_files(folder), wait, &faults)) {
        case platform::instance_lock::outcome::taken:
            return false;
        case platform::instance_lock::outcome::held_elsewhere:
            // The copy that holds it runs whether or not it can be woken: a second one must not.
            if (!program::single_copy::ask_to_show(folder))
                log->warn("another copy runs, and no wake-up request can be written to wake it");
            return true;
        case platform::instance_lock::outcome::still_ending: {
            const std::string message = program::single_copy::still_ending_message(folder, wait.longest);
            log->warn("{}", message);
            dialogs().message(message, "Still saving.", wxOK | wxICON_WARNING);
            return true;
        }
        case platform::instance_lock::outcome::unavailable:
            break;
    }
    // Without a lock pid.pid is all there is to go by: a copy it names is woken, and this start
    // does not run beside it even where the request cannot be made.
    if (pid_file_names_another_copy(folder)) {
        if (!program::single_copy::ask_to_show(folder))
            log->warn("another copy runs, and no wake-up request can be written to wake it");
        return true;
    }
    unlocked_start_message = program::single_copy::no_lock_message(folder, faults);
    log->warn("{}", unlocked_start_message);
    return false;
}

// Without a main clock the machine's zone becomes the main and only clock. A stored main clock
// that names no zone the database knows is replaced by the machine's zone in the same way, keeping
// the user's other clocks.
void settle_main_clock() {
    const std::string zone = platform::tz::machine_zone();
    if (!persk::main_clock) {
        persk::main_clock = zone;
        persk::clocks = {zone};
        return;
    }
    if (platform::tz::is_zone(*persk::main_clock)) return;
    platform::log::get("program")->warn("the main clock \"{}\" names no time zone; the machine's zone {} is used",
                                        *persk::main_clock, zone);
    const std::string unknown = *persk::main_clock;
    persk::main_clock = zone;
    std::erase(persk::clocks, unknown);
    if (std::find(persk::clocks.begin(), persk::clocks.end(), zone) == persk::clocks.end())
        persk::clocks.insert(persk::clocks.begin(), zone);
}

// pid.pid is also the start's test that the folder can be written at all. Written as every data
// file is: a link put in its place is replaced, never written through.
void write_own_pid(const std::filesystem::path& folder) {
    try {
        platform::paths::write_file_atomically(folder / "pid.pid", std::to_string(platform::process::current_pid()));
    } catch (const std::runtime_error& failure) {
        dalvo::report_unwritable_file(folder / "pid.pid", failure.what());
    }
}

}  // namespace

void ensure_application(int argc, char** argv) {
    if (wxTheApp) return;
    // A toolkit that could not start (no display) is not tried again: it would fail the same way,
    // and each failed try leaves the toolkit's tables of the try before behind.
    static bool toolkit_failed = false;
    if (toolkit_failed) throw std::runtime_error("the window toolkit cannot start");
    wxApp::SetInstance(new merivane_app);
    if (!wxEntryStart(argc, argv)) {
        toolkit_failed = true;
        throw std::runtime_error("the window toolkit cannot start");
    }
    wxTheApp->CallOnInit();
}

void end_application() {
    if (!wxTheApp) return;
    wxTheApp->OnExit();
    wxEntryCleanup();
}

Mywin* begin(int argc, char** argv, platform::output_check* sound_check) {
    ensure_application(argc, argv);
    // No window of ours asks for idle or update-UI events: after every event the toolkit would
    // otherwise offer both to each of the window's controls, on a window that is up all day.
    wxIdleEvent::SetMode(wxIDLE_PROCESS_SPECIFIED);
    wxUpdateUIEvent::SetMode(wxUPDATE_UI_PROCESS_SPECIFIED);
    const std::filesystem::path folder = dalvo::choose_data_folder();
    // A start that fails after taking the folder's lock lets it go again: the next start must not
    // be sent to wake a copy that never ran.
    struct lock_until_started {
        bool started = false;
        ~lock_until_started() {
            if (!started) platform::instance_lock::release();
        }
    } lock;
    std::error_code error;
    const bool folder_there = std::filesystem::is_directory(folder, error);
    if (folder_there && another_copy_runs(folder)) return nullptr;
    // A signal from here on waits for the event loop, which ends the run as "Exit!" does.
    outside_end::hear_signals();
    if (folder_there) {
        try {
            dalvo::read_settings(folder);
        } catch (const std::exception&) {
            // Values not read keep their defaults.
        }
    }
    settle_main_clock();
    try {
        write_own_pid(folder);
    } catch (const std::exception&) {
    }
    auto* window = new Mywin(nullptr, wx("Merivane Version " + persk::version + ". By Tolbrek."),
                             Mywin::screens_at::main_first);
    if (sound_check) {
        // The check ran while the toolkit started and the window was made; a start without sound fails.
        try {
            sound_check->result();
        } catch (...) {
            window->Destroy();
            remove_own_pid();
            throw;
        }
    }
    persk::cl = window;
    // A folder found unusable above is told of here, once the window exists.
    watch_for_unwritable_folder();
    show_unwritable_folder_message();
    if (!unlocked_start_message.empty())
        dialogs().message(std::exchange(unlocked_start_message, std::string()), "Not the only copy.",
                          wxOK | wxICON_WARNING);
    // From here on the desktop's ways of ending the program (termination signals, the display's
    // loss) end it as "Exit!" does.
    outside_end::listen(window);
    // The pull belongs with the loader that fills the store before it; windows made without it pull nothing.
    window->sync_work = dalvo::sync;
    const std::string loader_folder = persk::path;
    // Announced before its thread starts: an exit at once must still wait for its reads.
    dalvo::announce_loader();
    workers::start("loader", [loader_folder] { dalvo::load_settings(loader_folder); });
    if (argc == 1) {
        window->changescreen(persk::fake_event("Main Screen."));
        window->Raise();
    }
    lock.started = true;
    return window;
}

void wait_for_an_ending_copy_at_most(std::chrono::milliseconds longest) { longest_wait_for_an_end = longest; }

void main(int argc, char** argv, platform::output_check* sound_check) {
    Mywin* window = begin(argc, argv, sound_check);
    if (window) {
        wxTheApp->OnRun();
        finish(window);
    }
    end_application();
}

void start(int argc, char** argv) {
    platform::output_check sound_check;
    main(argc, argv, &sound_check);
}

}  // namespace program
