// The trace of sound streams that MERIVANE_SOUND_TRACE asks for: a link found where the trace file
// goes is not followed, so the trace never writes into a file that someone else pointed it at.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <unistd.h>

#include "platform/audio.hpp"
#include "unit/support/sound_files.hpp"

namespace {

namespace fs = std::filesystem;

fs::path folder() {
    static const fs::path made = [] {
        fs::path path = fs::temp_directory_path() / ("merivane-trace-" + std::to_string(::getpid()));
        fs::create_directories(path);
        return path;
    }();
    return made;
}

fs::path trace_file() { return folder() / "trace.txt"; }

// The trace file is named once per process, before the first stream.
const bool named = [] { return ::setenv("MERIVANE_SOUND_TRACE", trace_file().c_str(), 1) == 0; }();

std::string held(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(audio_trace, a_link_where_the_trace_goes_is_not_written_through) {
    ASSERT_TRUE(named);
    platform::open_audio();
    test_support::sound_files files;
    const fs::path users_file = folder() / "users-file";
    std::ofstream(users_file) << "the user's own";
    fs::create_symlink(users_file, trace_file());
    {
        platform::sound_stream stream(files.wav("tone", 0.2));
        stream.play(false);
        stream.stop();
    }
    EXPECT_EQ(held(users_file), "the user's own");
    EXPECT_TRUE(fs::is_symlink(trace_file()));

    // Without the link the trace is written: the stream above did make its lines.
    fs::remove(trace_file());
    {
        platform::sound_stream stream(files.wav("tone", 0.2));
        stream.play(false);
        stream.stop();
    }
    const std::string trace = held(trace_file());
    EXPECT_NE(trace.find(" play-once "), std::string::npos) << trace;
    EXPECT_NE(trace.find(" stop-"), std::string::npos) << trace;
    EXPECT_EQ(fs::status(trace_file()).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    fs::remove_all(folder());
}

}  // namespace
