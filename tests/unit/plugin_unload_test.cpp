// The libraries behind HTTPS, sound and iCalendar are plugins loaded on first use: a run that has
// only checked the sound output at its start maps none of them.
#include <gtest/gtest.h>

#include <string>

#include "platform/audio.hpp"
#include "unit/support/mapped.hpp"
#include "unit/support/sound_files.hpp"

namespace {

using test_support::mapped;

}  // namespace

TEST(plugins, the_start_check_of_the_sound_output_leaves_no_sound_library_loaded_and_a_stream_keeps_it) {
#ifdef MERIVANE_SANITIZED
    GTEST_SKIP() << "sanitizer builds keep every plugin mapped";
#endif
    ASSERT_FALSE(mapped("libSDL2_mixer")) << "loaded before the check";
    platform::open_audio();
    for (const char* library : {"libmerivane_audio.so", "libSDL2_mixer", "libSDL2-2.0", "libcurl", "libical"})
        EXPECT_FALSE(mapped(library)) << library;

    test_support::sound_files files;
    {
        platform::sound_stream stream(files.wav("tone", 0.05));
        stream.play();
        EXPECT_TRUE(mapped("libSDL2_mixer"));
    }
    EXPECT_TRUE(mapped("libSDL2_mixer")) << "the plugin of a stream stays for later sounds";
    EXPECT_NO_THROW(platform::open_audio());
}
