// The start waits for its check of the sound output once the window is made: a start whose
// output cannot open ends before any window shows or any data is read.
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include <wx/toplevel.h>

#include "gui/start_fixture.hpp"
#include "platform/audio.hpp"
#include "program/workers.hpp"

namespace {

class start_sound_check : public gui_test::start_fixture {
protected:
    void TearDown() override {
        if (saved_driver_) setenv("SDL_AUDIODRIVER", saved_driver_->c_str(), 1);
        else unsetenv("SDL_AUDIODRIVER");
        start_fixture::TearDown();
    }
    void use_driver(const char* name) {
        if (const char* old = std::getenv("SDL_AUDIODRIVER")) saved_driver_ = old;
        setenv("SDL_AUDIODRIVER", name, 1);
    }
    Mywin* begin_checked() {
        args = {"merivane"};
        argv = {args[0].data(), nullptr};
        platform::output_check check;
        window = program::begin(1, argv.data(), &check);
        return window;
    }
    static int merivane_windows() {
        int count = 0;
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
    gui_test::pump(20);
    EXPECT_EQ(merivane_windows(), 0) << "the window made before the verdict is still there";
}

}  // namespace
