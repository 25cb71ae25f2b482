// The program started the way `main` starts it, in a working folder and a per-user data folder
// of its own, with scripted dialogs; the timers are stopped, so tests run the tick themselves.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gui/support/pump.hpp"
#include "gui/support/scripted_dialogs.hpp"
#include "gui/support/window_fixture.hpp"
#include "program/end.hpp"
#include "program/mywin.hpp"
#include "program/start.hpp"

namespace gui_test {

class start_fixture : public ::testing::Test {
protected:
    void SetUp() override {
        static std::mt19937_64 random{std::random_device{}()};
        root = std::filesystem::temp_directory_path() / ("merivane-start-" + std::to_string(random()));
        std::filesystem::create_directories(root / "work");
        std::filesystem::create_directories(root / "home");
        previous_folder = std::filesystem::current_path();
        std::filesystem::current_path(root / "work");
        ::setenv("XDG_DATA_HOME", (root / "home").c_str(), 1);
        reset_shared_state();
        persk::main_clock.reset();
        persk::clocks.clear();
        persk::portable = 0;
        dialogs = scripted_dialogs::install();
    }
    void TearDown() override {
        if (window) {
            window->save_work = [] {};
            end();
        }
        program::install_dialogs(nullptr);
        std::filesystem::current_path(previous_folder);
        std::error_code error;
        std::filesystem::remove_all(root, error);
    }
    // `main`'s steps before its event loop, with these command-line words.
    Mywin* begin_with(std::vector<std::string> words) {
        args = std::move(words);
        argv.clear();
        for (auto& word : args) argv.push_back(word.data());
        argv.push_back(nullptr);
        window = program::begin(static_cast<int>(args.size()), argv.data());
        if (window) {
            window->timer.Stop();
            window->timer2.Stop();
        }
        return window;
    }
    // The exit as "Exit!" makes it, then the end `main` makes once the event loop is over.
    void end() {
        window->endit();
        program::finish(window);
        window = nullptr;
        pump(20);
    }
    std::filesystem::path per_user() const { return root / "home" / "Merivane"; }

    std::filesystem::path root;
    std::filesystem::path previous_folder;
    std::shared_ptr<scripted_dialogs> dialogs;
    Mywin* window = nullptr;
    std::vector<std::string> args;
    std::vector<char*> argv;
};

}  // namespace gui_test
