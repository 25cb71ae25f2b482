/*
 * Checks that the names in persk::sounds, plus new_event, lead to distinct small Ogg files that
 * open and play from the source tree's sounds folder.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "persk/persk.hpp"
#include "platform/audio.hpp"
#include "platform/paths.hpp"

namespace {

std::vector<std::string> sound_names() {
    // A copy, so the extra name does not end up in persk::sounds.
    auto names = persk::sounds;
    names.push_back("new_event");
    return names;
}

std::filesystem::path sound_file(const std::string& name) {
    return std::filesystem::path(MERIVANE_SOURCE_DIR) / "sounds" / (name + ".ogg");
}

}  // namespace

TEST(sounds, every_sound_name_has_a_small_ogg_file_that_plays) {
    ASSERT_EQ(sound_names().size(), 13u);
    for (const auto& name : sound_names()) {
        auto file = sound_file(name);
        // Stops the test at a missing file, since file_size would throw for it.
        ASSERT_TRUE(std::filesystem::exists(file)) << file;
        EXPECT_LT(std::filesystem::file_size(file), 64u * 1024) << file;
        EXPECT_EQ(platform::paths::read_file(file).substr(0, 4), "OggS") << file;
        platform::sound_stream stream(file.string());  // decodes, or throws
        EXPECT_NO_THROW(stream.play()) << file;
        stream.stop();
    }
}

TEST(sounds, no_two_sounds_are_the_same) {
    std::map<std::string, std::string> seen;  // content -> name
    for (const auto& name : sound_names()) {
        // The whole content is the key: a second file with the same bytes is not inserted, and at
        // then points to the earlier name.
        auto [at, fresh] = seen.emplace(platform::paths::read_file(sound_file(name)), name);
        EXPECT_TRUE(fresh) << name << " is the same as " << at->second;
    }
}
