// The start's check of the sound output runs beside the toolkit's start: in a child process while
// the program has no other thread, else here. Either way its verdict and reason are the same.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/audio.hpp"
#include "unit/support/mapped.hpp"

namespace {

using test_support::mapped;

// A thread that lives until the end of the scope: the check may then not fork.
class other_thread {
public:
    other_thread()
        : thread_([this] {
              std::unique_lock lock(mutex_);
              changed_.wait(lock, [this] { return done_; });
          }) {}
    ~other_thread() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool done_ = false;
    std::thread thread_;
};

class driver_named {
public:
    explicit driver_named(const char* name) {
        if (const char* old = std::getenv("SDL_AUDIODRIVER")) saved_ = old;
        setenv("SDL_AUDIODRIVER", name, 1);
    }
    ~driver_named() {
        if (saved_) setenv("SDL_AUDIODRIVER", saved_->c_str(), 1);
        else unsetenv("SDL_AUDIODRIVER");
    }

private:
    std::optional<std::string> saved_;
};

std::string failure_of(platform::output_check& check) {
    try {
        check.result();
    } catch (const platform::audio_error& failure) {
        return failure.what();
    }
    return {};
}

}  // namespace

TEST(output_check, a_check_in_a_child_process_passes_and_maps_no_sound_library_here) {
    platform::output_check check;
    EXPECT_NO_THROW(check.result());
    EXPECT_NO_THROW(check.result()) << "asked twice, the verdict stays";
#ifndef MERIVANE_SANITIZED
    // (A sanitizer's own threads make the check run here, where plugins stay mapped.)
    for (const char* library : {"libmerivane_audio.so", "libSDL2-2.0", "libSDL2_mixer", "libpulse"})
        EXPECT_FALSE(mapped(library)) << library;
#endif
}

TEST(output_check, an_output_that_cannot_open_fails_with_its_reason_in_a_child_or_here) {
    const driver_named missing("no-such-sound-driver");
    std::string reason_here;
    try {
        platform::open_audio();
    } catch (const platform::audio_error& failure) {
        reason_here = failure.what();
    }
    ASSERT_FALSE(reason_here.empty()) << "the output opened with a driver that does not exist";
    {
        platform::output_check in_child;
        EXPECT_EQ(failure_of(in_child), reason_here);
    }
    {
        const other_thread busy;
        platform::output_check here;
        EXPECT_EQ(failure_of(here), reason_here);
    }
}

TEST(output_check, a_check_whose_verdict_is_never_asked_leaves_no_child_behind) {
    { platform::output_check unasked; }
    errno = 0;
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}
