// Helpers shared by the event store tests: records, a stand-in main window, a fresh folder.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>


#include <gtest/gtest.h>

#include "dalvo/data_folder.hpp"
#include "persk/persk.hpp"
#include "platform/paths.hpp"
#include "platform/protect.hpp"
#include "platform/timezones.hpp"
#include "unit/support/local_time.hpp"
#include "unit/support/temp_folder.hpp"

namespace store_test {

// A plain record at the given start; every other field set so that records compare whole.
inline persk::event_record record(int year, int month, int day, int hour, int minute, std::string text = "Dentist",
                                  persk::repeat_steps repeat = {0, 0, 0, 0, 0}) {
    persk::event_record r;
    r.year = year;
    r.month = month;
    r.day = day;
    r.hour = hour;
    r.minute = minute;
    r.category = "Health";
    r.alarmtype = "Single.";
    r.reminders = {true, false, false};
    r.confirmed = "attending";
    r.datestr = "stale";
    r.org = "You.";
    r.repeat = repeat;
    r.text = std::move(text);
    return r;
}

inline platform::tz::local_time at(int year, int month, int day, int hour, int minute, int second = 0,
                                   int microsecond = 0) {
    return test_support::local_time_at(year, month, day, hour, minute, second, microsecond);
}

// Stands in for the main window: window work runs on a thread of its own, as on the toolkit
// thread, and every call is recorded.
class fake_window : public persk::main_window {
public:
    std::string view;
    std::vector<std::string> calls;
    std::function<void(const std::string&)> on_change_view;
    bool destroyed = false;

    bool on_ui(std::function<void()> work) override {
        if (destroyed) return false;
        std::thread toolkit(std::move(work));
        toolkit.join();
        return true;
    }
    std::string focused_view() override { return view; }
    void change_view(const std::string& name) override {
        calls.push_back("change_view " + name);
        if (on_change_view) on_change_view(name);
    }
    void update_days(int) override { calls.push_back("update_days"); }
};

// Puts the shared values the store touches back to their first state.
inline void reset_shared_state() {
    {
        std::lock_guard lock(persk::events_mutex);
        persk::events.clear();
    }
    std::lock_guard lock(persk::state_mutex);
    persk::alarms.clear();
    persk::notes.clear();
    persk::categories.clear();
    persk::cnames.clear();
    persk::status.reset();
    persk::localtz.reset();
    persk::google_code.reset();
    persk::microsoft_code.reset();
    persk::gao.reset();
    persk::mao.reset();
    persk::cl = nullptr;
    persk::format = 24;
    persk::show_seconds = true;
    persk::bong = "Never.";
    persk::portable = 0;
}

// A fresh per-user data folder of its own and a key file for auth.dat, with the shared values
// at their first state.
class data_folder_test : public ::testing::Test {
protected:
    void SetUp() override {
        reset_shared_state();
        home_ = std::filesystem::path(temp_.path("")).parent_path();
        ::setenv("XDG_DATA_HOME", (home_ / "data-home").c_str(), 1);
        platform::protect::use_key_store(platform::protect::key_store::key_file);
        platform::protect::set_key_file(home_ / "key");
        folder_ = dalvo::data_folder();
        std::filesystem::create_directories(folder_);
        persk::path = folder_.string();
    }
    void TearDown() override { reset_shared_state(); }

    void write(const std::string& name, const std::string& bytes) {
        platform::paths::write_file_atomically(folder_ / name, bytes);
    }
    std::string read(const std::string& name) { return platform::paths::read_file(folder_ / name); }

    test_support::temp_folder temp_;
    std::filesystem::path home_;
    std::filesystem::path folder_;
};

}  // namespace store_test
