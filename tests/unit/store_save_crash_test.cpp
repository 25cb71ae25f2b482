// The exit's save of a large store, killed at random moments or meeting a disk too full for it:
// each data file is always either the old one or the new one, whole. The save runs in a child
// process, as it would in the program, so that it can be killed.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <thread>
#include <utility>
#include <vector>

#include "dalvo/codec.hpp"
#include "dalvo/data_files.hpp"
#include "dalvo/data_folder.hpp"
#include "persk/persk.hpp"
#include "platform/paths.hpp"
#include "platform/protect.hpp"
#include "store_support.hpp"
#include "support/temp_folder.hpp"

using store_test::record;
namespace fs = std::filesystem;

namespace {

const char* const data_files[] = {"settings.dat", "auth.dat", "events.dat", "alarms.dat", "notes.dat"};

// Everything the save writes, as the program holds it.
struct stored_state {
    std::vector<persk::event_record> events;
    std::vector<persk::alarm_entry> alarms;
    persk::notes_book notes;
    int format = 24;

    void put_in_place() const {
        {
            std::lock_guard lock(persk::events_mutex);
            persk::events = events;
        }
        std::lock_guard lock(persk::state_mutex);
        persk::alarms = alarms;
        persk::notes = notes;
        persk::format = format;
    }
};

stored_state state_named(const std::string& name, std::size_t events, int format) {
    stored_state state;
    state.events.reserve(events);
    for (std::size_t i = 0; i < events; ++i)
        state.events.push_back(record(2030 + static_cast<int>(i % 50), 1 + static_cast<int>(i % 12), 1 + static_cast<int>(i % 28), 9, 0, name + " " + std::to_string(i)));
    state.alarms = {{name + " alarm.", 7, 0, 0}};
    state.notes = {{"2030:1:1", {name + " note"}}};
    state.format = format;
    return state;
}

// Runs the save in a child process; returns its pid.
pid_t save_in_child(const std::function<void()>& before = [] {}) {
    const pid_t child = ::fork();
    if (child == 0) {
        before();
        dalvo::save();
        ::_exit(0);
    }
    return child;
}

int wait_for(pid_t child) {
    int status = 0;
    ::waitpid(child, &status, 0);
    return status;
}

class store_save_crash : public store_test::data_folder_test {
protected:
    // Whether `name` holds exactly what `state` saved, read whole.
    bool holds(const std::string& name, const stored_state& state) {
        const std::string bytes = read(name);
        dalvo::codec::read_report report;
        if (name == "events.dat") {
            auto events = dalvo::codec::decode_events(bytes, &report);
            return report.whole && events && *events == state.events;
        }
        if (name == "alarms.dat") {
            auto alarms = dalvo::codec::decode_alarms(bytes, &report);
            return report.whole && alarms && *alarms == state.alarms;
        }
        if (name == "notes.dat") {
            auto notes = dalvo::codec::decode_notes(bytes, &report);
            return report.whole && notes && *notes == state.notes;
        }
        if (name == "settings.dat") {
            dalvo::settings_record settings;
            return dalvo::codec::decode_settings(bytes, settings, &report) == 9 && report.whole &&
                   settings.format == state.format;
        }
        // auth.dat holds no sign-in in either state; it must open and read whole.
        auto plain = platform::protect::unprotect(bytes);
        return plain && dalvo::codec::decode_auth(*plain).size() == 2;
    }
};

TEST_F(store_save_crash, a_save_of_a_hundred_thousand_events_killed_at_any_moment_leaves_each_file_old_or_new) {
    const stored_state old_state = state_named("Old", 100'000, 24);
    const stored_state new_state = state_named("New", 100'000, 12);
    old_state.put_in_place();
    dalvo::save();
    std::map<std::string, std::string> old_files;
    for (const char* name : data_files) old_files[name] = read(name);

    // How long a whole save takes here, so the kills fall inside it.
    new_state.put_in_place();
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(wait_for(save_in_child()), 0);
    const auto whole_save = std::chrono::steady_clock::now() - started;
    std::map<std::string, std::string> new_bytes;
    for (const char* name : data_files) {
        EXPECT_TRUE(holds(name, new_state)) << name;
        new_bytes[name] = read(name);
    }

    // One kill at a random moment in each quarter of the save.
    constexpr int kills = 4;
    std::mt19937_64 random{std::random_device{}()};
    const long long quarter = std::chrono::duration_cast<std::chrono::microseconds>(whole_save).count() / kills;
    std::uniform_int_distribution<long long> moment(0, quarter);
    int new_files = 0;
    for (int kill = 0; kill < kills; ++kill) {
        for (const char* name : data_files) platform::paths::write_file_atomically(folder_ / name, old_files[name]);
        const pid_t child = save_in_child();
        std::this_thread::sleep_for(std::chrono::microseconds(kill * quarter + moment(random)));
        ::kill(child, SIGKILL);
        wait_for(child);
        for (const char* name : data_files) {
            const std::string bytes = read(name);
            const bool old_one = bytes == old_files[name];
            // The same state saves to the same bytes; auth.dat alone is sealed anew every time.
            const bool new_one = bytes == new_bytes[name] || (std::string(name) == "auth.dat" && holds(name, new_state));
            EXPECT_TRUE(old_one || new_one) << name << " after kill " << kill;
            new_files += new_one ? 1 : 0;
        }
    }
    RecordProperty("files_found_new", new_files);
}

TEST_F(store_save_crash, a_disk_too_full_for_the_new_events_keeps_the_old_file_whole_and_says_so) {
    const stored_state old_state = state_named("Old", 20, 24);
    const stored_state new_state = state_named("New", 100'000, 12);
    old_state.put_in_place();
    dalvo::save();
    const std::string old_events = read("events.dat");
    new_state.put_in_place();

    const std::string full_path = fs::absolute(folder_).string();
    const int status = wait_for(save_in_child([full_path] {
        // The disk takes no file larger than 64 KiB: the small files fit, the events do not.
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{64 * 1024, 64 * 1024};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        // Told of the one file that did not fit, in the folder named by its full path.
        static std::vector<std::pair<std::string, std::string>> told;
        dalvo::on_unwritable_folder([](const std::string& folder, const std::string& file, const std::string&) {
            told.emplace_back(folder, file);
        });
        dalvo::save();
        const std::vector<std::pair<std::string, std::string>> expected{{full_path, "events.dat"}};
        ::_exit(told.empty() ? 3 : told == expected ? 0 : 4);
    }));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "3: the failed write is not reported; 4: not as events.dat in the full path";
    EXPECT_EQ(read("events.dat"), old_events);
    EXPECT_TRUE(holds("events.dat", old_state));
    for (const auto& entry : fs::directory_iterator(folder_))
        EXPECT_FALSE(entry.path().filename().string().ends_with(".tmp")) << "left behind: " << entry.path();
    for (const char* name : {"settings.dat", "alarms.dat", "notes.dat"}) EXPECT_TRUE(holds(name, new_state)) << name;
}

}  // namespace
