// One copy per data folder, between real processes: a start that finds a copy running is refused
// at once; one that finds a copy ending waits on the lock for that end and then runs; starts made
// together during an end leave one copy; a read-only data folder still has one copy, and the
// second start still wakes it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/instance_lock.hpp"
#include "program/single_copy.hpp"
#include "unit/support/kernel_locks.hpp"
#include "unit/support/temp_folder.hpp"

namespace {

namespace fs = std::filesystem;
namespace lock = platform::instance_lock;

int lock_range(int fd, int command, short type, off_t start, off_t length) {
    struct flock range {};
    range.l_type = type;
    range.l_whence = SEEK_SET;
    range.l_start = start;
    range.l_len = length;
    return ::fcntl(fd, command, &range);
}

char read_char(int fd) {
    char c = '?';
    return ::read(fd, &c, 1) == 1 ? c : '?';
}

void write_char(int fd, char c) { (void)!::write(fd, &c, 1); }

// Another process that holds the lock as a copy does: running, or ending (saving at the exit).
// It lets the lock go when told to end, or when killed.
class other_copy {
public:
    enum class state { running, ending };
    other_copy(const fs::path& file, state now) {
        int ready[2], told[2];
        if (::pipe(ready) != 0 || ::pipe(told) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            ::close(told[1]);
            const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            bool held = fd >= 0 && lock_range(fd, F_OFD_SETLK, F_WRLCK, 0, 2) == 0;
            if (held && now == state::ending) held = lock_range(fd, F_OFD_SETLK, F_UNLCK, 1, 1) == 0;
            write_char(ready[1], held ? 'y' : 'n');
            read_char(told[0]);
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(told[0]);
        told_ = told[1];
        held_ = read_char(ready[0]) == 'y';
        ::close(ready[0]);
    }
    ~other_copy() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (told_ >= 0) ::close(told_);
    }
    bool held() const { return held_; }
    // The copy's end: returns once it has ended, and its lock with it.
    void end() {
        write_char(told_, 'x');
        if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    int told_ = -1;
    bool held_ = false;
};

using test_support::someone_waits_for;

struct instance_lock : ::testing::Test {
    void TearDown() override { lock::release(); }
    test_support::temp_folder folder;
    fs::path file = folder.path("merivane.lock");
};

TEST_F(instance_lock, a_copy_that_runs_refuses_the_start_at_once) {
    other_copy running(file, other_copy::state::running);
    ASSERT_TRUE(running.held());
    bool waited = false;
    lock::ending_wait wait;
    wait.on_wait = [&] { waited = true; };
    EXPECT_EQ(lock::take({file}, wait), lock::outcome::held_elsewhere);
    EXPECT_FALSE(waited);
    // Killed, it leaves its file, which stops no later start.
    running.end();
    ASSERT_TRUE(fs::exists(file));
    EXPECT_EQ(lock::take({file}), lock::outcome::taken);
}

TEST_F(instance_lock, a_start_waits_on_the_lock_for_a_copy_that_is_ending_and_then_runs) {
    other_copy ending(file, other_copy::state::ending);
    ASSERT_TRUE(ending.held());
    std::atomic<bool> ended_while_waited{false};
    std::thread ender;
    lock::ending_wait wait;
    wait.on_wait = [&] {
        // The copy ends only once this start waits on its lock.
        ender = std::thread([&] {
            while (!someone_waits_for(file)) std::this_thread::yield();
            ended_while_waited = true;
            ending.end();
        });
    };
    EXPECT_EQ(lock::take({file}, wait), lock::outcome::taken);
    ASSERT_TRUE(ender.joinable());
    ender.join();
    EXPECT_TRUE(ended_while_waited);
    // This process holds it now: a later start is refused, as by any copy that runs.
    other_copy later(file, other_copy::state::running);
    EXPECT_FALSE(later.held());
    // And once ending, a later start waits for it in turn.
    lock::mark_ending();
    other_copy after_the_mark(file, other_copy::state::running);
    EXPECT_FALSE(after_the_mark.held());
    lock::release();
    other_copy after_the_end(file, other_copy::state::running);
    EXPECT_TRUE(after_the_end.held());
}

TEST_F(instance_lock, a_copy_that_does_not_end_within_the_bound_refuses_the_start) {
    other_copy stuck(file, other_copy::state::ending);
    ASSERT_TRUE(stuck.held());
    int waits = 0;
    lock::ending_wait wait;
    wait.longest = std::chrono::milliseconds(50);
    wait.on_wait = [&] { ++waits; };
    // Told apart from a copy that runs: the start says so, and wakes nobody.
    EXPECT_EQ(lock::take({file}, wait), lock::outcome::still_ending);
    EXPECT_EQ(waits, 1);
    // The wait given up on keeps nothing once the copy has ended: it lets go what it then gets.
    stuck.end();
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    lock::outcome later = lock::take({file});
    while (later != lock::outcome::taken && std::chrono::steady_clock::now() < limit) {
        std::this_thread::yield();
        later = lock::take({file});
    }
    EXPECT_EQ(later, lock::outcome::taken);
}

TEST_F(instance_lock, a_folder_lock_that_cannot_be_opened_gives_way_to_the_next_file) {
    fs::create_directories(file);  // no lock file can be made under this name
    const fs::path other = folder.path("elsewhere.lock");
    EXPECT_EQ(lock::take({file, other}), lock::outcome::taken);
    other_copy second(other, other_copy::state::running);
    EXPECT_FALSE(second.held());
    lock::release();
    std::vector<std::string> faults;
    EXPECT_EQ(lock::take({file}, {}, &faults), lock::outcome::unavailable);
    EXPECT_EQ(faults, std::vector<std::string>{"the lock file cannot be made: Is a directory"});
}

// Whoever else may write in the folder put a link under the lock's name: it is replaced by a file
// of this process's own, and what it points at is neither changed nor locked.
TEST_F(instance_lock, a_link_planted_as_the_lock_file_is_replaced_not_followed) {
    const fs::path users_file = folder.path("users-file");
    std::ofstream(users_file) << "the user's own file";
    fs::create_symlink(users_file, file);
    EXPECT_EQ(lock::take({file}), lock::outcome::taken);
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file)));
    other_copy second(file, other_copy::state::running);
    EXPECT_FALSE(second.held());
    other_copy on_the_users_file(users_file, other_copy::state::running);
    EXPECT_TRUE(on_the_users_file.held());
    std::ifstream in(users_file);
    std::string held((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(held, "the user's own file");
}

// A start in a process of its own, as the program makes it: what it found, through a pipe.
// 't' taken, 'h' held elsewhere, 'u' unavailable; once 't', it holds the lock until told to end.
class start_process {
public:
    explicit start_process(std::function<void()> before = {}, std::function<fs::path()> data_folder = {},
                           std::function<void(int report, int told)> after = {}) {
        int reports[2], told[2];
        if (::pipe(reports) != 0 || ::pipe(told) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(reports[0]);
            ::close(told[1]);
            if (before) before();
            lock::ending_wait wait;
            wait.longest = std::chrono::hours(1);  // a start left waiting fails the test by its time limit
            wait.on_wait = [&] { write_char(reports[1], 'w'); };
            const fs::path folder = data_folder();
            switch (lock::take(program::single_copy::lock_files(folder), wait)) {
                case lock::outcome::taken: write_char(reports[1], 't'); break;
                case lock::outcome::held_elsewhere: write_char(reports[1], 'h'); break;
                case lock::outcome::still_ending: write_char(reports[1], 'e'); break;
                case lock::outcome::unavailable: write_char(reports[1], 'u'); break;
            }
            if (after) after(reports[1], told[0]);
            ::_exit(0);
        }
        ::close(reports[1]);
        ::close(told[0]);
        reports_ = reports[0];
        told_ = told[1];
    }
    ~start_process() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        ::close(reports_);
        ::close(told_);
    }
    char next_report() { return read_char(reports_); }
    void tell(char c) { write_char(told_, c); }

private:
    pid_t pid_ = -1;
    int reports_ = -1;
    int told_ = -1;
};

void hold_until_told(int report, int told) {
    write_char(report, read_char(told));
}

TEST_F(instance_lock, starts_made_together_during_an_end_leave_one_copy) {
    const fs::path data = folder.path("data");
    fs::create_directories(data);
    const fs::path lock_file = program::single_copy::lock_files(data).front();
    // This process is the copy that ends.
    const int fd = ::open(lock_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_EQ(lock_range(fd, F_OFD_SETLK, F_WRLCK, 0, 2), 0);
    ASSERT_EQ(lock_range(fd, F_OFD_SETLK, F_UNLCK, 1, 1), 0);
    start_process first({}, [&] { return data; }, hold_until_told);
    EXPECT_EQ(first.next_report(), 'w');
    start_process second({}, [&] { return data; }, hold_until_told);
    EXPECT_EQ(second.next_report(), 'w');
    // The end. Unlocked, not merely closed: the starts forked from this process share the open file.
    ASSERT_EQ(lock_range(fd, F_OFD_SETLK, F_UNLCK, 0, 0), 0);
    ::close(fd);
    // One of them runs; the other, which waited behind it, finds it running and is refused.
    const char a = first.next_report();
    const char b = second.next_report();
    EXPECT_TRUE((a == 't' && b == 'h') || (a == 'h' && b == 't')) << a << b;
}

// A data folder that this user cannot write in, and a runtime folder of this user's own. Run as
// root (who may write anywhere), the starts run as the user nobody.
struct read_only_folder : instance_lock {
    void SetUp() override {
        data = folder.path("data");
        runtime = folder.path("runtime");
        fs::create_directories(data);
        fs::create_directories(runtime);
        ::chmod(runtime.c_str(), 0700);
        if (::geteuid() == 0) {
            ASSERT_EQ(::chown(runtime.c_str(), nobody, nobody), 0);
        } else {
            ::chmod(data.c_str(), 0555);
        }
    }
    void TearDown() override {
        ::chmod(data.c_str(), 0755);
        instance_lock::TearDown();
    }
    std::function<void()> as_user() const {
        const std::string runtime_folder = runtime.string();
        return [runtime_folder] {
            ::setenv("XDG_RUNTIME_DIR", runtime_folder.c_str(), 1);
            if (::geteuid() == 0 && (::setgid(nobody) != 0 || ::setuid(nobody) != 0)) ::_exit(3);
        };
    }
    static constexpr uid_t nobody = 65534;
    fs::path data;
    fs::path runtime;
};

TEST_F(read_only_folder, the_second_start_wakes_the_first_and_does_not_run) {
    const fs::path folder_path = data;
    // The first copy runs; told, it looks for a wake-up request as its tick does, and takes it.
    start_process first(as_user(), [=] { return folder_path; }, [folder_path](int report, int told) {
        read_char(told);
        char found = 'n';
        for (const fs::path& request : program::single_copy::wake_requests(folder_path)) {
            std::error_code error;
            if (fs::remove(request, error)) found = 'y';
        }
        write_char(report, found);
    });
    ASSERT_EQ(first.next_report(), 't');
    // The second finds it running and asks it to show itself.
    start_process second(as_user(), [=] { return folder_path; }, [folder_path](int report, int) {
        write_char(report, program::single_copy::ask_to_show(folder_path) ? 'a' : 'f');
    });
    EXPECT_EQ(second.next_report(), 'h');
    EXPECT_EQ(second.next_report(), 'a');
    first.tell('x');
    EXPECT_EQ(first.next_report(), 'y');
    // Nothing could be made in the data folder, and nothing was.
    EXPECT_TRUE(fs::is_empty(data));
}

}  // namespace
