/*
 * Checks the process queries against real processes: the test program itself, spawned children and
 * a thread. `start` launches a program and `end` kills it and waits for its exit, so a test
 * decides whether the query meets a running child, a zombie or a reaped one. A child would sleep
 * for 60 seconds, so the test that started it also ends it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/process.hpp"
#include "unit/support/temp_folder.hpp"

namespace process = platform::process;

extern char** environ;

namespace {

pid_t start(const std::string& program) {
    std::string arg0 = program, seconds = "60";
    char* argv[] = {arg0.data(), seconds.data(), nullptr};
    pid_t pid = 0;
    EXPECT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ), 0) << program;
    return pid;
}

// Ends a child and waits until it has exited, leaving it unreaped (a zombie) when `reap` is false.
void end(pid_t pid, bool reap) {
    ::kill(pid, SIGKILL);
    siginfo_t info{};
    ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | (reap ? 0 : WNOWAIT));
}

}  // namespace

TEST(process, our_own_process_runs_and_is_not_merivane) {
    EXPECT_EQ(process::current_pid(), ::getpid());
    EXPECT_TRUE(process::is_running(process::current_pid()));
    EXPECT_FALSE(process::is_merivane(process::current_pid()));
}

TEST(process, ended_and_impossible_ids_do_not_run) {
    pid_t child = start("/bin/sleep");
    ASSERT_GT(child, 0);
    EXPECT_TRUE(process::is_running(child));

    // WNOWAIT leaves the exit status unclaimed, so the id still exists as a zombie and the second
    // `end` can wait for it again.
    end(child, false);
    EXPECT_FALSE(process::is_running(child)) << "an ended child not yet reaped";
    end(child, true);
    EXPECT_FALSE(process::is_running(child)) << "a reaped child";

    for (int id : {0, -1, -12345}) EXPECT_FALSE(process::is_running(id)) << id;
}

TEST(process, a_thread_id_is_no_process) {
    std::atomic<int> tid{0};
    std::atomic<bool> done{false};
    std::thread worker([&] {
        // A second thread's kernel id differs from the process id, though it belongs to something
        // alive.
        tid = static_cast<int>(::syscall(SYS_gettid));
        while (!done) std::this_thread::yield();
    });
    while (tid == 0) std::this_thread::yield();
    EXPECT_FALSE(process::is_running(tid));
    done = true;
    worker.join();
}

TEST(process, a_program_named_merivane_is_recognised) {
    test_support::temp_folder folder;
    // Only the file name differs from the sleep program used below, so recognition cannot rest on
    // the contents.
    auto copy = folder.path("merivane");
    std::filesystem::copy_file("/bin/sleep", copy);
    std::filesystem::permissions(copy, std::filesystem::perms::owner_all);

    pid_t child = start(copy);
    ASSERT_GT(child, 0);
    EXPECT_TRUE(process::is_merivane(child));
    end(child, true);
    EXPECT_FALSE(process::is_merivane(child));

    pid_t other = start("/bin/sleep");
    EXPECT_FALSE(process::is_merivane(other));
    end(other, true);
}
