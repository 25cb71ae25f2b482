// Merivane started where no display can be opened (no DISPLAY, or over SSH without X): the user
// reads why, and the start ends with a failure status rather than an abort.
#include <gtest/gtest.h>

#include <filesystem>

#include "unit/support/child_program.hpp"
#include "unit/support/temp_folder.hpp"

namespace {

struct no_display_case {
    const char* name;
    std::optional<std::string> display;  // std::nullopt: not set at all
    std::vector<std::string> arguments;
};

TEST(launcher_without_display, says_a_graphical_session_is_needed_and_fails_without_aborting) {
    const no_display_case cases[] = {
        {"no DISPLAY", std::nullopt, {}},
        {"no DISPLAY, started hidden", std::nullopt, {"hidden"}},
        {"a DISPLAY that no server answers", ":97531", {}},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        test_support::temp_folder home;
        std::filesystem::create_directories(home.path("work"));
        std::vector<std::string> arguments{MERIVANE_EXECUTABLE};
        arguments.insert(arguments.end(), each.arguments.begin(), each.arguments.end());
        const auto end = test_support::run_child(arguments, home.path("work"),
                                                 {{"DISPLAY", each.display},
                                                  {"WAYLAND_DISPLAY", std::nullopt},
                                                  {"HOME", home.path("")},
                                                  {"XDG_DATA_HOME", home.path("data")},
                                                  {"XDG_CONFIG_HOME", home.path("config")}});
        ASSERT_TRUE(end.started);
        ASSERT_FALSE(end.timed_out) << end.output;
        EXPECT_TRUE(end.exited) << "ended by signal " << end.signal << "\n" << end.output;
        EXPECT_EQ(end.status, 1) << end.output;
        EXPECT_NE(end.output.find("Merivane needs a graphical session"), std::string::npos) << end.output;
        EXPECT_EQ(end.output.find("terminate called"), std::string::npos) << end.output;
        // A start that never had a window leaves no single-copy file behind.
        EXPECT_FALSE(std::filesystem::exists(home.path("data/Merivane/pid.pid")));
    }
}

}  // namespace
