// Merivane started where no display can be opened (no DISPLAY, or over SSH without X): the user
// reads why, and only that, and the start ends with a failure status rather than an abort, having
// begun nothing else: no sound output opened, no data folder made.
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
                                                  // A sound check would reach the sound system
                                                  // itself, which says why it finds no device.
                                                  {"SDL_AUDIODRIVER", std::nullopt},
                                                  {"HOME", home.path("")},
                                                  {"XDG_DATA_HOME", home.path("data")},
                                                  {"XDG_CONFIG_HOME", home.path("config")}});
        ASSERT_TRUE(end.started);
        ASSERT_FALSE(end.timed_out) << end.output;
        EXPECT_TRUE(end.exited) << "ended by signal " << end.signal << "\n" << end.output;
        EXPECT_EQ(end.status, 1) << end.output;
        // The first and only thing it says.
        EXPECT_EQ(end.output.rfind("Merivane needs a graphical session", 0), 0u) << end.output;
        EXPECT_EQ(end.output.find('\n'), end.output.size() - 1) << end.output;
        EXPECT_EQ(end.output.find("terminate called"), std::string::npos) << end.output;
        // Nothing left behind: no data folder, nor anything of the sound system's.
        std::vector<std::string> left;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(home.path("")))
            left.push_back(std::filesystem::relative(entry.path(), home.path("")).string());
        EXPECT_EQ(left, std::vector<std::string>{"work"});
    }
}

#if defined(MERIVANE_TICK_BENCH) && defined(MERIVANE_LIST_BENCH)
// The benchmarks that run the real window say why they cannot run, and where to run them.
TEST(benchmarks_without_display, say_that_they_need_one) {
    for (const std::string bench : {MERIVANE_TICK_BENCH, MERIVANE_LIST_BENCH}) {
        SCOPED_TRACE(bench);
        test_support::temp_folder home;
        const auto end = test_support::run_child({bench}, home.path(""),
                                                 {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}});
        ASSERT_TRUE(end.started);
        ASSERT_FALSE(end.timed_out) << end.output;
        EXPECT_TRUE(end.exited) << "ended by signal " << end.signal << "\n" << end.output;
        EXPECT_EQ(end.status, 1) << end.output;
        const std::string name = std::filesystem::path(bench).filename().string();
        EXPECT_NE(end.output.find(name + " needs a display"), std::string::npos) << end.output;
        EXPECT_NE(end.output.find("xvfb-run -a"), std::string::npos) << end.output;
    }
}
#endif

}  // namespace
