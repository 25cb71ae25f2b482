// The start: data folder, single copy, settings, main clock, pid.pid, shown or hidden.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <thread>

#include "dalvo/codec.hpp"
#include "dalvo/dates.hpp"
#include "dalvo/sync/sync.hpp"
#include "gui/support/pump.hpp"
#include "gui/support/scripted_dialogs.hpp"
#include "gui/start_fixture.hpp"
#include "gui/support/window_fixture.hpp"
#include "platform/paths.hpp"
#include "platform/process.hpp"
#include "platform/timezones.hpp"
#include "program/end.hpp"
#include "program/mywin.hpp"
#include "program/single_copy.hpp"
#include "program/start.hpp"
#include "program/workers.hpp"
#include "unit/support/kernel_locks.hpp"

namespace {

namespace fs = std::filesystem;

std::string read_text(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

using start = gui_test::start_fixture;

TEST_F(start, without_an_argument_the_main_screen_is_shown_in_the_per_user_folder) {
    ASSERT_NE(begin_with({"merivane"}), nullptr);
    EXPECT_TRUE(fs::is_directory(per_user()));
    EXPECT_EQ(fs::path(persk::path), per_user());
    EXPECT_EQ(persk::portable, 0);
    EXPECT_EQ(read_text(per_user() / "pid.pid"), std::to_string(platform::process::current_pid()));
    EXPECT_EQ(persk::cl, window);
    EXPECT_EQ(persk::frame, window);
    EXPECT_EQ(persk::which, "Main Screen.");
    EXPECT_TRUE(window->IsShown());
    EXPECT_TRUE(window->mainpanel->IsShown());
    EXPECT_EQ(window->GetTitle(), "Merivane Version " + persk::version + ". By Tolbrek.");
    const std::string zone = platform::tz::machine_zone();
    EXPECT_EQ(persk::main_clock, zone);
    EXPECT_EQ(persk::clocks, std::vector<std::string>{zone});
    EXPECT_EQ(persk::token, 40516273849LL);
}

TEST_F(start, with_an_argument_the_window_is_built_but_stays_hidden) {
    ASSERT_NE(begin_with({"merivane", "--hidden"}), nullptr);
    EXPECT_FALSE(window->IsShown());
    EXPECT_FALSE(persk::which.has_value());
    EXPECT_EQ(persk::cl, window);
    EXPECT_TRUE(fs::exists(per_user() / "pid.pid"));
}

TEST_F(start, a_data_entry_in_the_working_folder_makes_the_start_portable) {
    fs::create_directories("data");
    ASSERT_NE(begin_with({"merivane", "hidden"}), nullptr);
    EXPECT_EQ(persk::portable, 1);
    EXPECT_EQ(fs::path(persk::path), fs::path("data"));
    EXPECT_TRUE(fs::exists(fs::path("data") / "pid.pid"));
    EXPECT_FALSE(fs::exists(per_user() / "pid.pid"));
}

TEST_F(start, a_pid_file_that_names_no_copy_of_merivane_does_not_stop_the_start) {
    fs::create_directories(per_user());
    // The parent of this test runs, and is not Merivane: a reused process id.
    for (const std::string& stored : {std::to_string(getppid()), std::string("not a number"), std::string(""),
                                      std::string("999999999")}) {
        SCOPED_TRACE(stored);
        std::ofstream(per_user() / "pid.pid") << stored;
        ASSERT_NE(begin_with({"merivane", "hidden"}), nullptr);
        EXPECT_FALSE(fs::exists(per_user() / "open.pid"));
        EXPECT_EQ(read_text(per_user() / "pid.pid"), std::to_string(platform::process::current_pid()));
        window->save_work = [] {};
        window->endit();
        program::finish(window);
        window = nullptr;
        gui_test::reset_shared_state();
    }
}

// Another process that holds the data folder's lock, as a copy does while it runs, or while it
// ends (bytes 0 and 1 held, or byte 0 alone), until it is killed.
class lock_holder {
public:
    enum class state { running, ending };
    explicit lock_holder(const fs::path& lock_file, state now = state::running) {
        int ready[2];
        if (::pipe(ready) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            // Only calls that are safe in the child of a process with threads.
            const int fd = ::open(lock_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            struct flock range {};
            range.l_type = F_WRLCK;
            range.l_whence = SEEK_SET;
            range.l_len = 2;
            bool held = fd >= 0 && ::fcntl(fd, F_OFD_SETLK, &range) == 0;
            if (held && now == state::ending) {
                range.l_type = F_UNLCK;
                range.l_start = 1;
                range.l_len = 1;
                held = ::fcntl(fd, F_OFD_SETLK, &range) == 0;
            }
            const char answer = held ? 'y' : 'n';
            (void)!::write(ready[1], &answer, 1);
            while (true) ::pause();
        }
        ::close(ready[1]);
        char answer = 'n';
        held_ = ::read(ready[0], &answer, 1) == 1 && answer == 'y';
        ::close(ready[0]);
    }
    ~lock_holder() { kill(); }
    bool held() const { return held_; }
    void kill() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    bool held_ = false;
};

using test_support::someone_waits_for;

TEST_F(start, a_copy_that_holds_the_folder_is_woken_and_once_killed_stops_nothing) {
    fs::create_directories(per_user());
    // pid.pid names nobody running: the lock alone tells that a copy runs.
    std::ofstream(per_user() / "pid.pid") << "999999999";
    lock_holder holder(per_user() / "merivane.lock");
    ASSERT_TRUE(holder.held());
    EXPECT_EQ(begin_with({"merivane"}), nullptr);
    EXPECT_EQ(read_text(per_user() / "open.pid"), "hello");
    EXPECT_EQ(read_text(per_user() / "pid.pid"), "999999999");
    EXPECT_EQ(persk::cl, nullptr);

    // Killed, it leaves its lock file and pid.pid behind; neither stops the next start.
    holder.kill();
    fs::remove(per_user() / "open.pid");
    ASSERT_NE(begin_with({"merivane", "hidden"}), nullptr);
    EXPECT_EQ(read_text(per_user() / "pid.pid"), std::to_string(platform::process::current_pid()));
    EXPECT_FALSE(fs::exists(per_user() / "open.pid"));
    // This run holds the folder now: another process cannot take it until the run ends.
    lock_holder during_the_run(per_user() / "merivane.lock");
    EXPECT_FALSE(during_the_run.held());
    during_the_run.kill();  // it shares this run's descriptor since the fork
    end();
    lock_holder after_the_end(per_user() / "merivane.lock");
    EXPECT_TRUE(after_the_end.held());
}

TEST_F(start, a_start_during_the_end_of_a_copy_waits_for_that_end_and_then_runs) {
    fs::create_directories(per_user());
    lock_holder ending(per_user() / "merivane.lock", lock_holder::state::ending);
    ASSERT_TRUE(ending.held());
    // The copy's save ends once the start waits on its lock.
    std::atomic<bool> ended_while_waited{false};
    std::thread end_of_save([&] {
        while (!someone_waits_for(per_user() / "merivane.lock")) std::this_thread::yield();
        ended_while_waited = true;
        ending.kill();
    });
    ASSERT_NE(begin_with({"merivane"}), nullptr);
    end_of_save.join();
    EXPECT_TRUE(ended_while_waited);
    EXPECT_TRUE(window->IsShown());
    EXPECT_FALSE(fs::exists(per_user() / "open.pid"));
    EXPECT_EQ(read_text(per_user() / "pid.pid"), std::to_string(platform::process::current_pid()));
    // Ending in turn, this run makes a later start wait, and lets it run once every file is saved.
    window->save_work = [] {};
    window->endit();
    lock_holder during_the_end(per_user() / "merivane.lock", lock_holder::state::running);
    EXPECT_FALSE(during_the_end.held());
    during_the_end.kill();
    program::finish(window);
    window = nullptr;
    lock_holder after_the_end(per_user() / "merivane.lock");
    EXPECT_TRUE(after_the_end.held());
}

// No file can be made under the names the folder's lock and wake-up request take (as in a
// read-only folder): the lock and the request are kept in the user's runtime folder instead.
TEST_F(start, where_the_folder_takes_no_lock_the_copy_is_still_one_and_still_woken) {
    fs::create_directories(per_user() / "merivane.lock");
    fs::create_directories(per_user() / "open.pid");
    const std::vector<fs::path> lock_files = program::single_copy::lock_files(per_user());
    ASSERT_EQ(lock_files.size(), 2u);
    const std::vector<fs::path> requests = program::single_copy::wake_requests(per_user());
    ASSERT_EQ(requests.size(), 2u);
    std::error_code error;
    fs::remove(requests[1], error);

    lock_holder running(lock_files[1]);
    ASSERT_TRUE(running.held());
    EXPECT_EQ(begin_with({"merivane"}), nullptr);
    EXPECT_EQ(read_text(requests[1]), "hello");

    // The copy that runs takes the request and shows itself.
    running.kill();
    ASSERT_NE(begin_with({"merivane", "hidden"}), nullptr);
    EXPECT_FALSE(window->IsShown());
    lock_holder second(lock_files[1]);
    EXPECT_FALSE(second.held());
    second.kill();
    window->tick_pass();
    EXPECT_FALSE(fs::exists(requests[1]));
    EXPECT_TRUE(window->IsShown());
    EXPECT_EQ(persk::which, "Main Screen.");
}

// An environment variable set for one test, and put back after it.
class environment_value {
public:
    environment_value(const char* name, const char* value) : name_(name) {
        if (const char* was = std::getenv(name)) was_ = was;
        if (value) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~environment_value() {
        if (was_) {
            ::setenv(name_, was_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }

private:
    const char* name_;
    std::optional<std::string> was_;
};

// Neither the data folder (no file can be made under the lock's name) nor a runtime folder (no
// XDG_RUNTIME_DIR, and the temporary folder's merivane-<uid> open to other users) takes a lock.
TEST_F(start, where_no_lock_can_be_made_anywhere_the_start_says_so_naming_both_folders_and_why) {
    fs::create_directories(per_user() / "merivane.lock");
    const fs::path temporary = root / "tmp";
    const fs::path runtime = temporary / ("merivane-" + std::to_string(::geteuid()));
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::all);
    environment_value no_runtime("XDG_RUNTIME_DIR", nullptr);
    environment_value tmp("TMPDIR", temporary.c_str());

    ASSERT_NE(begin_with({"merivane", "hidden"}), nullptr);
    const auto told = dialogs->of_kind("message");
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].caption, "Not the only copy.");
    for (const std::string& part :
         {per_user().string(), std::string("the lock file cannot be made: Is a directory"), runtime.string(),
          std::string("other users can write into it")})
        EXPECT_NE(told[0].text.find(part), std::string::npos) << part << " is not in: " << told[0].text;
}

TEST_F(start, a_start_that_gives_up_waiting_for_an_ending_copy_says_so_and_leaves_no_request) {
    fs::create_directories(per_user());
    std::ofstream(per_user() / "pid.pid") << "999999999";
    lock_holder ending(per_user() / "merivane.lock", lock_holder::state::ending);
    ASSERT_TRUE(ending.held());
    program::wait_for_an_ending_copy_at_most(std::chrono::milliseconds(200));
    EXPECT_EQ(begin_with({"merivane"}), nullptr);
    program::wait_for_an_ending_copy_at_most(std::chrono::seconds(60));
    const auto told = dialogs->of_kind("message");
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].caption, "Still saving.");
    EXPECT_NE(told[0].text.find(per_user().string()), std::string::npos) << told[0].text;
    EXPECT_FALSE(fs::exists(fs::symlink_status(per_user() / "open.pid")));
    EXPECT_EQ(read_text(per_user() / "pid.pid"), "999999999");
    EXPECT_EQ(persk::cl, nullptr);
}

// Links that someone who may write in the data folder put where the start writes: what they point
// at stays as it was, and the start's files take their place.
TEST_F(start, links_planted_for_pid_pid_and_open_pid_are_replaced_not_written_through) {
    struct planted {
        const char* name;
        bool another_copy_runs;  // then the start writes open.pid, else pid.pid
        std::string written;
    };
    const planted cases[] = {
        {"pid.pid", false, std::to_string(platform::process::current_pid())},
        {"open.pid", true, "hello"},
    };
    fs::create_directories(per_user());
    for (const planted& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path users_file = root / "home" / (std::string("own-") + c.name);
        std::ofstream(users_file) << "the user's own file";
        fs::create_symlink(users_file, per_user() / c.name);
        std::optional<lock_holder> holder;
        if (c.another_copy_runs) {
            holder.emplace(per_user() / "merivane.lock");
            ASSERT_TRUE(holder->held());
        }
        Mywin* started = begin_with({"merivane", "hidden"});
        EXPECT_EQ(started != nullptr, !c.another_copy_runs);
        EXPECT_EQ(read_text(users_file), "the user's own file");
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(per_user() / c.name)));
        EXPECT_EQ(read_text(per_user() / c.name), c.written);
        if (started) {
            window->save_work = [] {};
            end();
        }
        EXPECT_EQ(read_text(users_file), "the user's own file");
        holder.reset();
        std::error_code error;
        fs::remove(per_user() / c.name, error);
        gui_test::reset_shared_state();
    }
}

TEST_F(start, the_end_removes_our_pid_file_but_not_a_later_copys) {
    ASSERT_NE(begin_with({"merivane", "hidden"}), nullptr);
    window->save_work = [] {};
    window->endit();
    program::finish(window);
    window = nullptr;
    EXPECT_FALSE(fs::exists(per_user() / "pid.pid"));

    ASSERT_NE(begin_with({"merivane", "hidden"}), nullptr);
    std::ofstream(per_user() / "pid.pid") << "12345";  // a copy started after us wrote its own
    window->save_work = [] {};
    window->endit();
    program::finish(window);
    window = nullptr;
    EXPECT_EQ(read_text(per_user() / "pid.pid"), "12345");
}

TEST_F(start, a_stored_main_clock_that_names_no_zone_gives_way_to_the_machines_zone) {
    fs::create_directories(per_user());
    dalvo::settings_record stored;
    stored.clocks = {"Nowhere/Atlantis", "Europe/Paris"};
    stored.main_clock = "Nowhere/Atlantis";
    platform::paths::write_file_atomically(per_user() / "settings.dat", dalvo::codec::encode_settings(stored));
    ASSERT_NE(begin_with({"merivane", "hidden"}), nullptr);
    const std::string zone = platform::tz::machine_zone();
    EXPECT_EQ(persk::main_clock, zone);
    if (zone != "Europe/Paris") EXPECT_EQ(persk::clocks, (std::vector<std::string>{zone, "Europe/Paris"}));
    ASSERT_TRUE(gui_test::pump_until([] { return program::workers::running() == 0; }));
    // The upkeep and a pull go on as with any other main clock.
    persk::event_record past;
    past.year = 2000;
    past.month = past.day = 1;
    past.reminders = {false, false, false};
    past.text = "Long ago.";
    {
        std::lock_guard lock(persk::events_mutex);
        persk::events = {past, past};
    }
    EXPECT_NO_THROW(window->fix_events_work());
    EXPECT_EQ(persk::events.size(), 0u);
    {
        std::lock_guard lock(persk::events_mutex);
        persk::events = {past};
    }
    dalvo::sync();
    ASSERT_TRUE(fs::exists(per_user() / "events.dat"));
    EXPECT_TRUE(dalvo::codec::decode_events(platform::paths::read_file(per_user() / "events.dat"))->empty());
}

TEST_F(start, the_loader_reaches_the_window_and_the_window_work_it_asks_for_is_done) {
    ASSERT_NE(begin_with({"merivane", "hidden"}), nullptr);
    // The loader regroups the screens through the window; it finishes once the toolkit serves it.
    EXPECT_TRUE(gui_test::pump_until([] { return program::workers::running() == 0; }));
}

TEST_F(start, a_run_builds_each_other_screen_on_its_first_switch_filled_from_the_store) {
    // Events far ahead, so the minute's upkeep keeps them.
    const auto stored_event = [](int day, const std::string& text) {
        persk::event_record record;
        record.year = 2091;
        record.month = 3;
        record.day = day;
        record.hour = 9;
        record.category = "Work";
        record.alarmtype = "Single.";
        record.reminders = {false, false, false};
        record.datestr = dalvo::date_text(2091, 3, day);
        record.text = text;
        return record;
    };
    fs::create_directories(per_user());
    platform::paths::write_file_atomically(
        per_user() / "events.dat",
        dalvo::codec::encode_events({stored_event(5, "Dentist"), stored_event(7, "Review")}));
    ASSERT_NE(begin_with({"merivane"}), nullptr);
    ASSERT_TRUE(gui_test::pump_until([] { return program::workers::running() == 0; }));
    ASSERT_EQ(persk::events.size(), 2u);
    // The loader's regrouping and the tick's minute pass, while the Main Screen is all there is.
    for (int pass = 0; pass < 3; ++pass) {
        persk::last_reminder = -1;
        window->tick_pass();
        gui_test::pump(5);
    }
    EXPECT_EQ(window->timepanel, nullptr);
    EXPECT_EQ(window->calendarpanel, nullptr);
    EXPECT_EQ(window->eventspanel, nullptr);
    EXPECT_EQ(window->settingspanel, nullptr);
    EXPECT_TRUE(window->mainpanel->IsShown());

    // The first switch builds the screen it names, filled from the store as it is now, and no other.
    window->changescreen_to("Events.");
    gui_test::pump(5);
    ASSERT_NE(window->eventspanel, nullptr);
    EXPECT_TRUE(window->eventspanel->IsShown());
    EXPECT_FALSE(window->mainpanel->IsShown());
    EXPECT_EQ(window->timepanel, nullptr);
    EXPECT_EQ(window->calendarpanel, nullptr);
    EXPECT_EQ(window->settingspanel, nullptr);
    ASSERT_EQ(window->categories->GetItemCount(), 2);
    EXPECT_EQ(program::utf8(window->categories->GetItemText(0)), dalvo::date_text(2091, 3, 5));
    EXPECT_EQ(program::utf8(window->categories->GetItemText(1)), dalvo::date_text(2091, 3, 7));
    ASSERT_EQ(window->events->GetItemCount(), 1);
    EXPECT_NE(program::utf8(window->events->GetItemText(0)).find("Dentist"), std::string::npos);

    window->changescreen_to("Calendar.");
    gui_test::pump(5);
    ASSERT_NE(window->calendarpanel, nullptr);
    EXPECT_TRUE(window->calendarpanel->IsShown());
    EXPECT_FALSE(window->eventspanel->IsShown());
    EXPECT_GT(window->days->GetItemCount(), 27);
    EXPECT_EQ(window->timepanel, nullptr);
    EXPECT_EQ(window->settingspanel, nullptr);

    // The wizard needs the Events screen alone, and returns to it.
    window->changescreen_to("Main Screen.");
    wxCommandEvent command;
    window->nes(command);
    EXPECT_FALSE(window->mainpanel->IsShown());
    EXPECT_FALSE(window->calendarpanel->IsShown());
    window->close_wizard();
    gui_test::pump(5);
    EXPECT_TRUE(window->eventspanel->IsShown());
    EXPECT_EQ(window->timepanel, nullptr);
    EXPECT_EQ(window->settingspanel, nullptr);
}

}  // namespace
