// The libraries behind HTTPS, sound and iCalendar are plugins loaded on first use: a plugin that
// cannot be loaded fails the call as that call fails anyway.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "dalvo/ical_read.hpp"
#include "platform/audio.hpp"
#include "platform/http.hpp"
#include "platform/plugin.hpp"
#include "unit/support/sound_files.hpp"

namespace {

const char* const calendar =
    "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nDTSTART:20300102T030400\r\nSUMMARY:Dentist\r\n"
    "END:VEVENT\r\nEND:VCALENDAR\r\n";

// Runs `call` with the plugins looked for in an empty folder, then again with the usual one.
class plugins : public ::testing::Test {
protected:
    void TearDown() override { platform::plugin::use_folder({}); }
    void without_plugins() {
        std::filesystem::create_directories(empty_);
        platform::plugin::use_folder(empty_.string());
    }
    std::filesystem::path empty_ = std::filesystem::temp_directory_path() / ("no-plugins-" + std::to_string(getpid()));
};

}  // namespace

// One process for the whole table: a plugin once kept stays, so each call is first made while
// nothing of it has been loaded.
TEST_F(plugins, a_missing_plugin_fails_its_call_the_usual_way_and_a_later_call_loads_it) {
    struct call_case {
        const char* name;
        std::function<void()> call;
        std::function<bool(const std::exception&)> usual_failure;
    };
    test_support::sound_files files;
    const std::string sound = files.wav("tone", 0.05);
    const call_case cases[] = {
        {"https session", [] { platform::http::session one; },
         [](const std::exception& e) { return dynamic_cast<const platform::http::network_error*>(&e) != nullptr; }},
        {"sound output check", [] { platform::open_audio(); },
         [](const std::exception& e) { return dynamic_cast<const platform::audio_error*>(&e) != nullptr; }},
        {"sound stream", [&] { platform::sound_stream stream(sound); },
         [](const std::exception& e) { return dynamic_cast<const platform::audio_error*>(&e) != nullptr; }},
        {"calendar read", [] { EXPECT_EQ(dalvo::ical::read_events(calendar).size(), 1u); },
         [](const std::exception& e) { return dynamic_cast<const dalvo::ical::read_error*>(&e) != nullptr; }},
    };
    for (const call_case& each : cases) {
        without_plugins();
        try {
            each.call();
            ADD_FAILURE() << each.name << " worked without its plugin";
        } catch (const std::exception& failure) {
            EXPECT_TRUE(each.usual_failure(failure)) << each.name << ": " << failure.what();
            EXPECT_NE(std::string(failure.what()).find("cannot be loaded"), std::string::npos) << failure.what();
        }
        platform::plugin::use_folder({});
        EXPECT_NO_THROW(each.call()) << each.name;
    }
}

