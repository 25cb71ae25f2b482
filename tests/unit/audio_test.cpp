#include <gtest/gtest.h>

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
    void SetUp() override { platform::open_audio(); }
    test_support::sound_files files;
};

TEST_F(audio, opening_the_output_twice_is_harmless) { EXPECT_NO_THROW(platform::open_audio()); }

TEST_F(audio, a_stream_plays_until_stopped_and_stops_again_quietly) {
    sound_stream stream(files.wav("tone", 0.2));
    EXPECT_FALSE(stream.is_playing());
    stream.stop();  // never started
    EXPECT_FALSE(stream.is_playing());

    stream.play(true);
    EXPECT_TRUE(stream.is_playing());
    stream.stop();
    EXPECT_FALSE(stream.is_playing());
    stream.stop();  // stopped before
    EXPECT_FALSE(stream.is_playing());
}

TEST_F(audio, a_stream_that_played_to_its_end_can_be_stopped_and_played_again) {
    sound_stream stream(files.wav("blip", 0.05));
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
