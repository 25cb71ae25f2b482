/*
 * Builds a real main window for each test and takes it down again. SetUp prepares the folder, the
 * shared values and the scripted dialogs before the window is constructed, then replaces its
 * timers, saving and clocks with ones the test controls. Shortcuts are looked up in the window's
 * current accelerator table and sent as menu events, so they follow whichever table is installed
 * at that moment.
 */
#include "gui/support/window_fixture.hpp"

#include <chrono>
#include <random>

#include "unit/support/local_time.hpp"
#include <wx/accel.h>

#include "program/end.hpp"
#include "program/workers.hpp"

namespace gui_test {

platform::tz::local_time reading(int year, int month, int day, int hour, int minute, int second) {
    return test_support::local_time_at(year, month, day, hour, minute, second);
}

void reset_shared_state() {
    persk::which.reset();
    persk::last_reminder = -1;
    persk::sync_time = 0;
    persk::refresh = 0;
    persk::lms.reset();
    persk::alarms.clear();
    {
        std::lock_guard lock(persk::events_mutex);
        persk::events.clear();
    }
    persk::gao.reset();
    persk::mao.reset();
    persk::bong = "Never.";
    persk::bongsound = "big ben";
    persk::alarmsound = "default";
    persk::appvolume = 1.0;
    persk::show_seconds = true;
    persk::format = 24;
    persk::main_clock = "UTC";
    persk::clocks = {"UTC"};
    persk::handle.reset();
}

Mywin* window_fixture::make_window() {
    return new Mywin(nullptr, "Merivane Version 3.2.2. By Tolbrek.");
}

void window_fixture::SetUp() {
    // Static, so the generator is seeded once per process and successive tests draw different
    // folder names.
    static std::mt19937_64 random{std::random_device{}()};
    folder = std::filesystem::temp_directory_path() / ("merivane-gui-" + std::to_string(random()));
    std::filesystem::create_directories(folder);
    persk::path = folder.string();
    reset_shared_state();
    dialogs = scripted_dialogs::install();
    window = make_window();
    persk::cl = window;
    window->timer.Stop();
    window->timer2.Stop();
    window->save_work = [] {};
    // No loader runs here: the tests fill the store themselves.
    window->store_loaded = [] { return true; };
    now = reading(2024, 3, 1, 10, 0, 30);
    // The same moment as the reading above when taken as UTC: 10:00:30 on 1 March 2024.
    epoch_now = 1'709'287'230;
    // The lambdas read the fixture's fields at each call, so a test can change the time later
    // without installing them again.
    window->read_clock = [this] { return now; };
    window->read_epoch = [this] { return epoch_now; };
}

void window_fixture::set_time(const platform::tz::local_time& at) {
    now = at;
}

void window_fixture::end_window() {
    // A test may end the window itself; TearDown then calls this again, and the flag keeps the
    // window from being finished twice.
    if (ended_) return;
    ended_ = true;
    window->endit();
    program::finish(window);
    pump(20);
}

void window_fixture::TearDown() {
    // The window ends first, while the scripted dialogs and its data folder are still in place for
    // whatever its closing needs.
    end_window();
    program::install_dialogs(nullptr);
    std::error_code error;
    std::filesystem::remove_all(folder, error);
}

int window_fixture::accelerator_command(int flags, int key_code) const {
    const wxAcceleratorTable* table = window->GetAcceleratorTable();
    if (!table || !table->IsOk()) return wxID_NONE;
    wxKeyEvent key(wxEVT_KEY_DOWN);
    key.m_keyCode = key_code;
    key.m_controlDown = (flags & wxACCEL_CTRL) != 0;
    key.m_altDown = (flags & wxACCEL_ALT) != 0;
    key.m_shiftDown = (flags & wxACCEL_SHIFT) != 0;
    const int command = table->GetCommand(key);
    // GetCommand reports an unmatched key as -1, which is turned into wxID_NONE so callers have
    // one value to test for.
    return command == -1 ? wxID_NONE : command;
}

bool window_fixture::press_shortcut(int flags, int key_code) {
    const int command = accelerator_command(flags, key_code);
    if (command == wxID_NONE) return false;
    wxCommandEvent menu(wxEVT_MENU, command);
    menu.SetEventObject(window);
    // The event is processed synchronously, so the handler has run by the time this returns. True
    // means that the key is bound, not that a handler took the event.
    window->GetEventHandler()->ProcessEvent(menu);
    return true;
}

}  // namespace gui_test
