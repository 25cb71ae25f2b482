/*
 * Plays generated sound files through persk::play and persk::replace_handle and checks that
 * persk::handle holds the current sound, with the one before it stopped. Tests keep their own
 * shared pointer to a stream so they can still question it after it has left the handle. The
 * handle and the application volume are global, so the fixture clears the one and restores the
 * other around each test.
 */
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "persk/persk.hpp"
#include "persk/play.hpp"
#include "platform/audio.hpp"
#include "unit/support/sound_files.hpp"
#include "unit/support/wait.hpp"

using platform::sound_stream;

class play : public ::testing::Test {
protected:
    void SetUp() override {
        persk::handle.reset();
        saved_volume = persk::appvolume;
        long_sound = files.wav("long", 30);  // outlasts any test, so "still playing" is certain
    }
    void TearDown() override {
        // Runs before the fixture's members are destroyed, so the handle lets go of its stream
        // while `files` still exists.
        persk::handle.reset();
        persk::appvolume = saved_volume;
    }

    test_support::sound_files files;
    std::string long_sound;
    double saved_volume = 1.0;
};

TEST_F(play, the_first_sound_of_the_run_stops_nothing_and_takes_the_handle) {
    ASSERT_EQ(persk::handle, nullptr);
    persk::play(long_sound);
    ASSERT_NE(persk::handle, nullptr);
    EXPECT_TRUE(persk::handle->is_playing());
}

TEST_F(play, a_new_sound_stops_the_one_before_and_replaces_it) {
    persk::play(long_sound);
    // A second owner: without it the replaced stream could be gone before its state is asked.
    auto first = persk::handle;
    persk::play(files.wav("second", 30));
    auto second = persk::handle;
    EXPECT_NE(first, second);
    EXPECT_FALSE(first->is_playing());
    EXPECT_TRUE(second->is_playing());
}

TEST_F(play, a_sound_that_ended_is_replaced_as_well) {
    persk::play(files.wav("blip", 0.01));
    auto ended = persk::handle;
    // Waits for the natural end, so that play() meets a handle that is set but silent.
    ASSERT_TRUE(test_support::wait_until([&] { return !ended->is_playing(); }));
    persk::play(long_sound);
    EXPECT_FALSE(ended->is_playing());
    EXPECT_NE(persk::handle, ended);
    EXPECT_TRUE(persk::handle->is_playing());
}

TEST_F(play, the_volume_is_the_application_volume_at_the_moment_of_the_call) {
    persk::appvolume = 0.4;
    persk::play(long_sound);
    auto quiet = persk::handle;
    persk::appvolume = 0.9;
    EXPECT_DOUBLE_EQ(quiet->volume(), 0.4);  // a later change leaves a started sound alone

    persk::play(long_sound);
    EXPECT_DOUBLE_EQ(persk::handle->volume(), 0.9);
}

// The old sound is stopped before the new file is opened, and the handle is assigned only on
// success. After a failure it therefore still points at the old stream, now silent.
TEST_F(play, a_missing_file_fails_to_the_caller_after_stopping_the_old_sound) {
    persk::play(long_sound);
    auto old = persk::handle;
    EXPECT_THROW(persk::play(files.path("missing.ogg")), platform::audio_error);
    EXPECT_EQ(persk::handle, old);
    EXPECT_FALSE(old->is_playing());
}

TEST_F(play, the_real_new_event_sound_plays_from_the_sounds_folder) {
    // Tests run in the repository root, where the program finds sounds/ too.
    EXPECT_NO_THROW(persk::play("sounds/new_event.ogg"));
    EXPECT_NE(persk::handle, nullptr);
}

// Two threads make 25 replacements each, 50 streams in all. Stopping the old stream and storing
// the new one must be one step, or two setters could stop the same stream and leave one playing
// that nobody holds.
TEST_F(play, setters_on_two_threads_never_leave_a_sound_playing_outside_the_handle) {
    auto file = files.wav("short", 1);
    std::mutex started_mutex;
    std::vector<std::shared_ptr<sound_stream>> started;  // kept alive, so a lost stream would keep playing
    auto setter = [&] {
        for (int i = 0; i < 25; ++i) {
            auto stream = persk::replace_handle([&] {
                auto next = std::make_shared<sound_stream>(file);
                next->set_volume(0.5);
                return next;
            });
            // Guards only the vector. The order of entries may differ from the order of
            // replacement, so the last entry need not be the one in the handle.
            std::lock_guard lock(started_mutex);
            started.push_back(stream);
        }
    };
    std::thread chime(setter), sync(setter);
    chime.join();
    sync.join();

    ASSERT_EQ(started.size(), 50u);
    // The final handle must be one of the 50, whichever thread came last.
    EXPECT_EQ(std::set(started.begin(), started.end()).count(persk::handle), 1u);
    for (const auto& stream : started) {
        if (stream != persk::handle) {
            EXPECT_FALSE(stream->is_playing());
        }
    }
}

// Covers the three states of the handle: playing is kept, finished is released, empty is left
// alone. No local copy of the short stream is taken, as that would keep it alive after the
// release.
TEST_F(play, a_finished_sound_leaves_the_handle_and_lets_the_output_close) {
    persk::play(long_sound);
    persk::let_finished_handle_go();  // still playing: kept
    ASSERT_NE(persk::handle, nullptr);
    EXPECT_TRUE(persk::handle->is_playing());

    persk::play(files.wav("blip", 0.01));
    ASSERT_TRUE(test_support::wait_until([] { return !persk::handle->is_playing(); }));
    persk::let_finished_handle_go();
    EXPECT_EQ(persk::handle, nullptr);
    EXPECT_FALSE(platform::sound_output_is_open());

    persk::let_finished_handle_go();  // nothing held
    // A closed output must open again for the next sound.
    persk::play(long_sound);
    EXPECT_TRUE(platform::sound_output_is_open());
    EXPECT_TRUE(persk::handle->is_playing());
}
