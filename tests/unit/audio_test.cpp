/*
 * Plays short generated WAV files through sound_stream on the real output and checks what
 * is_playing, volume and sound_output_is_open report afterwards. The fixture calls open_audio
 * before each test, but the output is then closed again: a living stream is what holds it open.
 * Streams share that output and draw on a common set of channels, so several tests keep some
 * streams playing while others are stopped, dropped or made on another thread. Looped play is used
 * where a sound must not run out before the check.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include "platform/audio.hpp"
#include "unit/support/sound_files.hpp"
#include "unit/support/wait.hpp"

using platform::sound_stream;

class audio : public ::testing::Test {
protected:
    // Throws when no output can be opened, which fails the test before its body runs.
    void SetUp() override { platform::open_audio(); }
    test_support::sound_files files;
};

TEST_F(audio, opening_the_output_twice_is_harmless) { EXPECT_NO_THROW(platform::open_audio()); }

TEST_F(audio, a_stream_plays_until_stopped_and_stops_again_quietly) {
    sound_stream stream(files.wav("tone", 0.2));
    EXPECT_FALSE(stream.is_playing());
    stream.stop();  // never started
    EXPECT_FALSE(stream.is_playing());

    // True loops the sound, so the 0.2 seconds cannot run out between this call and the check.
    stream.play(true);
    EXPECT_TRUE(stream.is_playing());
    stream.stop();
    EXPECT_FALSE(stream.is_playing());
    stream.stop();  // stopped before
    EXPECT_FALSE(stream.is_playing());
}

TEST_F(audio, a_stream_that_played_to_its_end_can_be_stopped_and_played_again) {
    sound_stream stream(files.wav("blip", 0.05));
    // Played once, the blip ends by itself, and the stop below then meets a stream whose sound is
    // already over.
    stream.play();
    ASSERT_TRUE(test_support::wait_until([&] { return !stream.is_playing(); }));
    EXPECT_NO_THROW(stream.stop());
    EXPECT_FALSE(stream.is_playing());
    stream.play(true);
    EXPECT_TRUE(stream.is_playing());
}

TEST_F(audio, files_that_are_no_sound_are_refused) {
    EXPECT_THROW(sound_stream(files.path("missing.ogg")), platform::audio_error);
    {
        std::ofstream(files.path("words.ogg")) << "not a sound";
    }
    EXPECT_THROW(sound_stream(files.path("words.ogg")), platform::audio_error);
}

TEST_F(audio, volume_is_kept_within_silence_and_full) {
    struct case_t {
        double given, kept;
    };
    // Values beyond either end go to the nearer one: 1.7 is kept as 1.0 and -0.3 as 0.0. NaN
    // compares false with everything, so a plain range check could let it through; it must become
    // silence.
    for (auto [given, kept] : std::vector<case_t>{
             {0.0, 0.0}, {0.25, 0.25}, {1.0, 1.0}, {1.7, 1.0}, {-0.3, 0.0}, {std::nan(""), 0.0}}) {
        sound_stream stream(files.wav("level", 0.1));
        EXPECT_DOUBLE_EQ(stream.volume(), 1.0);
        stream.set_volume(given);
        EXPECT_DOUBLE_EQ(stream.volume(), kept) << "given " << given;
    }
}

TEST_F(audio, every_stream_has_a_channel_of_its_own_beyond_the_mixer_default) {
    auto file = files.wav("loop", 0.2);
    std::vector<std::unique_ptr<sound_stream>> streams;
    // SDL_mixer starts with 8 channels, so 20 streams at once need more to be allocated. Were a
    // channel shared, a later stream would replace an earlier one's sound and the loop below would
    // find it not playing.
    for (int i = 0; i < 20; ++i) {
        streams.push_back(std::make_unique<sound_stream>(file));
        streams.back()->play(true);
    }
    streams[3]->stop();
    streams[15].reset();  // gives its channel back
    for (int i = 0; i < 20; ++i) {
        if (i == 3 || i == 15) continue;
        EXPECT_TRUE(streams[i]->is_playing()) << "stream " << i;
    }
    EXPECT_FALSE(streams[3]->is_playing());

    // A new stream on a channel given back starts at full volume, not at the old stream's.
    streams[14]->set_volume(0.1);
    // Dropping the quiet stream frees its channel for fresh. A volume left on the channel would
    // show as 0.1 where 1.0 is expected.
    streams[14].reset();
    sound_stream fresh(file);
    EXPECT_DOUBLE_EQ(fresh.volume(), 1.0);
    fresh.play(true);
    EXPECT_TRUE(fresh.is_playing());
    EXPECT_TRUE(streams[16]->is_playing());
}

TEST_F(audio, a_stream_made_on_one_thread_is_stopped_from_another) {
    sound_stream here(files.wav("here", 0.2));
    here.play(true);
    // The join comes before the check, so the stop has finished on the other thread when
    // is_playing is asked here.
    std::thread([&] { here.stop(); }).join();
    EXPECT_FALSE(here.is_playing());

    std::unique_ptr<sound_stream> there;
    std::thread([&] {
        there = std::make_unique<sound_stream>(files.wav("there", 0.2));
        there->play(true);
    }).join();
    EXPECT_TRUE(there->is_playing());
    there->stop();
    EXPECT_FALSE(there->is_playing());
}

TEST_F(audio, the_output_is_open_only_while_a_stream_lives) {
    EXPECT_FALSE(platform::sound_output_is_open());  // checked at the start, then closed again
    auto file = files.wav("tone", 0.2);
    {
        auto first = std::make_unique<sound_stream>(file);
        EXPECT_TRUE(platform::sound_output_is_open());
        sound_stream second(file);
        second.play(true);
        // Dropping the first of two streams must neither close the output nor silence the second.
        first.reset();
        EXPECT_TRUE(platform::sound_output_is_open());  // the second stream still holds it
        EXPECT_TRUE(second.is_playing());
    }
    EXPECT_FALSE(platform::sound_output_is_open());

    // A stream that fails to load holds nothing either.
    EXPECT_THROW(sound_stream(files.path("missing.ogg")), platform::audio_error);
    EXPECT_FALSE(platform::sound_output_is_open());
}

TEST_F(audio, a_stream_made_after_the_output_closed_opens_it_again_and_plays) {
    auto file = files.wav("again", 0.2);
    for (int round = 0; round < 3; ++round) {
        {
            sound_stream stream(file);
            EXPECT_TRUE(platform::sound_output_is_open()) << "round " << round;
            stream.set_volume(0.5);
            stream.play(true);
            EXPECT_TRUE(stream.is_playing()) << "round " << round;
            stream.stop();
            EXPECT_FALSE(stream.is_playing()) << "round " << round;
        }
        EXPECT_FALSE(platform::sound_output_is_open()) << "round " << round;
    }

    // A short sound still plays to its end after a close and a new open.
    sound_stream blip(files.wav("blip", 0.05));
    blip.play();
    EXPECT_TRUE(test_support::wait_until([&] { return !blip.is_playing(); }));
}

TEST_F(audio, two_threads_making_and_dropping_streams_keep_each_other_playing) {
    auto file = files.wav("busy", 0.2);
    std::atomic<int> not_playing{0};
    std::atomic<int> failed{0};
    // Each thread makes and drops 40 streams, so the output may close and reopen at many moments
    // between the two. Failures are counted in atomics and judged after both joins.
    auto maker = [&] {
        for (int i = 0; i < 40; ++i) {
            try {
                sound_stream stream(file);
                stream.play(true);
                if (!stream.is_playing()) ++not_playing;
            } catch (const platform::audio_error&) {
                ++failed;
            }
        }
    };
    std::thread one(maker), two(maker);
    one.join();
    two.join();
    EXPECT_EQ(failed.load(), 0);
    EXPECT_EQ(not_playing.load(), 0);
    EXPECT_FALSE(platform::sound_output_is_open());

    sound_stream after(file);
    after.play(true);
    EXPECT_TRUE(after.is_playing());
}
