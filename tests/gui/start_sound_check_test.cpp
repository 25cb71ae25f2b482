// The start waits for its check of the sound output once the window is made: a start whose
// output cannot open ends before any window shows or any data is read, and its error report says why.
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

#include <wx/defs.h>
#include <wx/toplevel.h>

#include "gui/start_fixture.hpp"
#include "launcher/launch.hpp"
#include "platform/audio.hpp"
#include "program/workers.hpp"

namespace {

// These tests run the start with its sound check switched on, choosing the outcome through
// SDL_AUDIODRIVER: "dummy" opens, an unknown name cannot. Two tests call `program::begin` directly
// and see its result or exception; the other two go through `launcher::launch` and see the exit
// status, the scripted dialog and stderr. The variable belongs to the whole process, so each test
// sets it before starting and TearDown puts it back.
class start_sound_check : public gui_test::start_fixture {
protected:
    void TearDown() override {
        if (saved_driver_) setenv("SDL_AUDIODRIVER", saved_driver_->c_str(), 1);
        else unsetenv("SDL_AUDIODRIVER");
        start_fixture::TearDown();
    }
    // Call this once per test: a second call would save the first call's name as the value to
    // restore.
    void use_driver(const char* name) {
        if (const char* old = std::getenv("SDL_AUDIODRIVER")) saved_driver_ = old;
        setenv("SDL_AUDIODRIVER", name, 1);
    }
    // Unlike `begin_with`, this passes a check to `begin` and leaves the timers running, so the
    // caller stops them. If `begin` throws, the assignment never happens: `window` stays null and
    // the base TearDown has nothing to end.
    Mywin* begin_checked() {
        args = {"merivane"};
        // The pointer leads into `args`, a member, so the word outlives this call.
        argv = {args[0].data(), nullptr};
        platform::output_check check;
        window = program::begin(1, argv.data(), &check);
        return window;
    }
    static int merivane_windows() {
        int count = 0;
        // The toolkit's list holds hidden windows too, so one built but never shown still counts.
        // One Mywin beside one plain dialog gives 1.
        for (wxWindow* top : wxTopLevelWindows) count += dynamic_cast<Mywin*>(top) != nullptr;
        return count;
    }

private:
    std::optional<std::string> saved_driver_;
};

TEST_F(start_sound_check, a_start_whose_sound_output_opens_shows_the_main_screen) {
    use_driver("dummy");
    ASSERT_NE(begin_checked(), nullptr);
    window->timer.Stop();
    window->timer2.Stop();
    EXPECT_TRUE(window->IsShown());
    EXPECT_EQ(persk::cl, window);
    EXPECT_EQ(persk::which, "Main Screen.");
}

TEST_F(start_sound_check, a_start_whose_sound_output_cannot_open_fails_before_a_window_shows_or_a_file_is_read) {
    use_driver("no-such-sound-driver");
    EXPECT_THROW(begin_checked(), platform::audio_error);
    EXPECT_EQ(window, nullptr);
    EXPECT_EQ(persk::cl, nullptr);
    EXPECT_EQ(program::workers::running(), 0) << "the loader started";
    EXPECT_FALSE(std::filesystem::exists(per_user() / "pid.pid")) << "a failed start left its id for the next";
    // wxWidgets puts off deleting a destroyed top-level window until it handles events, so the
    // count comes after a pump.
    gui_test::pump(20);
    EXPECT_EQ(merivane_windows(), 0) << "the window made before the verdict is still there";
}

TEST_F(start_sound_check, the_start_error_report_says_the_sound_output_could_not_open_and_what_to_check) {
    const std::string offer =
        "I've managed to catch an error during program execution. I can email this to the developer for you if "
        "you'd like, but please be aware, for data protection reasons, we may see the path on which you ran the "
        "program. Are you sure you want to email the error to the developer?";
    const std::string said =
        "Merivane could not open the sound output, which it needs for its alarms, reminders and chimes. Check "
        "that your desktop's sound server (PipeWire or PulseAudio) is running, for example with the command "
        "pactl info, and that a sound device is connected, then start Merivane again. The sound system said: ";
    use_driver("no-such-sound-driver");
    static char name[] = "merivane";
    char* words[] = {name, nullptr};
    testing::internal::CaptureStderr();
    // The launcher turns the failure into a status, so nothing is thrown here, and the fixture's
    // `window` stays null.
    const int status = launcher::launch(1, words, launcher::program_steps());
    const std::string terminal = testing::internal::GetCapturedStderr();

    EXPECT_EQ(status, 1);
    ASSERT_EQ(dialogs->asked.size(), 1u) << "one box: the error report";
    const auto& box = dialogs->asked[0];
    EXPECT_EQ(box.caption, "Oops.");
    EXPECT_EQ(box.style, wxYES_NO);
    // Searching backwards from position 0 can match only at the start, so 0 means the text begins
    // with `said`.
    EXPECT_EQ(box.text.rfind(said, 0), 0u) << box.text;
    EXPECT_NE(box.text.find("no-such-sound-driver"), std::string::npos) << "the sound system's own reason";
    // The whole text is thus `said`, the sound system's reason, a full stop, a blank line, then
    // the offer.
    EXPECT_TRUE(box.text.ends_with(".\n\n" + offer)) << "the report's own words follow unchanged";
    EXPECT_NE(terminal.find(said), std::string::npos) << terminal;
    gui_test::pump(20);
    EXPECT_EQ(merivane_windows(), 0) << "the window made before the verdict is still there";
}

TEST_F(start_sound_check, a_start_that_fails_for_another_reason_shows_the_report_alone) {
    use_driver("dummy");
    launcher::start_steps steps = launcher::program_steps();
    // Only this step is replaced. With a driver that opens, the failure can't come from the sound
    // output.
    steps.data_module = [] { throw std::runtime_error("the data module cannot be loaded"); };
    static char name[] = "merivane";
    char* words[] = {name, nullptr};
    testing::internal::CaptureStderr();
    EXPECT_EQ(launcher::launch(1, words, steps), 1);
    const std::string terminal = testing::internal::GetCapturedStderr();
    ASSERT_EQ(dialogs->asked.size(), 1u);
    // The report starts at the first character, with no sound explanation before it.
    EXPECT_EQ(dialogs->asked[0].text.rfind("I've managed to catch an error", 0), 0u) << dialogs->asked[0].text;
    EXPECT_EQ(terminal.find("sound output"), std::string::npos) << terminal;
}

}  // namespace
