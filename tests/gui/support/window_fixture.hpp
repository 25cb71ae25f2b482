// A real main window on the test display, with a fresh data folder, scripted dialogs and a clock
// the test sets. The window's own timer is stopped: tests run the tick's passes themselves.
#pragma once

#include <filesystem>
#include <memory>

#include <gtest/gtest.h>

#include "gui/support/pump.hpp"
#include "gui/support/scripted_dialogs.hpp"
#include "program/mywin.hpp"

namespace gui_test {

// A wall-clock reading; the weekday is worked out from the date.
platform::tz::local_time reading(int year, int month, int day, int hour, int minute, int second);

// Puts the shared values the window and the tick use back to their start-up defaults.
void reset_shared_state();

class window_fixture : public ::testing::Test {
protected:
    // Builds the window under test; a test may build a subclass that records calls.
    virtual Mywin* make_window();
    void SetUp() override;
    void TearDown() override;

    // Sets the clock the tick reads (local wall clock and system seconds).
    void set_time(const platform::tz::local_time& now);
    // Ends the window as the exit does and waits for its workers.
    void end_window();
    // The command the installed accelerator table gives the key, or wxID_NONE.
    int accelerator_command(int flags, int key_code) const;
    // Raises a shortcut through the installed accelerator table, as the key would.
    bool press_shortcut(int flags, int key_code);

    std::filesystem::path folder;
    std::shared_ptr<scripted_dialogs> dialogs;
    Mywin* window = nullptr;
    platform::tz::local_time now{};
    double epoch_now = 0;

private:
    bool ended_ = false;
};

}  // namespace gui_test
