#include "platform/instance_lock.hpp"

#include <cerrno>
#include <cstring>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace platform::instance_lock {

namespace {

constexpr off_t run_byte = 0;
constexpr off_t serving_byte = 1;
constexpr off_t queue_byte = 2;

std::mutex mutex;
int held_fd = -1;

// Locks of the open file itself (not of the process): two opens of one file in one process
// exclude each other as two processes do, and closing another descriptor lets nothing go.
int lock_range(int fd, int command, short type, off_t start, off_t length) {
    struct flock range {};
    range.l_type = type;
    range.l_whence = SEEK_SET;
    range.l_start = start;
    range.l_len = length;
    int result = 0;
    do {
        result = ::fcntl(fd, command, &range);
    } while (result != 0 && errno == EINTR);
    return result;
}

enum class found { taken, running, ending, still_ending, failed };

found try_take(int fd) {
    if (lock_range(fd, F_OFD_SETLK, F_WRLCK, run_byte, 2) == 0) return found::taken;
    if (errno != EAGAIN && errno != EACCES) return found::failed;
    struct flock serving {};
    serving.l_type = F_WRLCK;
    serving.l_whence = SEEK_SET;
    serving.l_start = serving_byte;
    serving.l_len = 1;
    if (::fcntl(fd, F_OFD_GETLK, &serving) != 0) return found::failed;
    return serving.l_type == F_UNLCK ? found::ending : found::running;
}

// Waits for this start's turn among the starts that wait, then for the ending copy to let go.
found wait_for_end(int fd) {
    if (lock_range(fd, F_OFD_SETLKW, F_WRLCK, queue_byte, 1) != 0) return found::failed;
    // A start that waited before this one may run by now.
    found result = try_take(fd);
    if (result == found::ending)
        result = lock_range(fd, F_OFD_SETLKW, F_WRLCK, run_byte, 2) == 0 ? found::taken : found::failed;
    lock_range(fd, F_OFD_SETLK, F_UNLCK, queue_byte, 1);
    return result;
}

// A lock wait takes no time limit: it runs on a thread of its own, which owns `fd` from here on.
// One given up on closes `fd` once its wait ends, which lets a lock it then got go at once.
found wait_for_end(int fd, std::chrono::milliseconds longest) {
    struct waiting {
        std::mutex mutex;
        std::condition_variable ended;
        bool done = false;
        bool given_up = false;
        found result = found::failed;
    };
    auto state = std::make_shared<waiting>();
    std::thread([state, fd] {
        const found result = wait_for_end(fd);
        std::lock_guard lock(state->mutex);
        if (state->given_up) {
            ::close(fd);
            return;
        }
        state->done = true;
        state->result = result;
        state->ended.notify_all();
    }).detach();
    std::unique_lock lock(state->mutex);
    if (!state->ended.wait_for(lock, longest, [&] { return state->done; })) {
        state->given_up = true;
        return found::still_ending;
    }
    if (state->result != found::taken) ::close(fd);
    return state->result;
}

// Opens the lock file, made when missing. A link in its place (planted by whoever else may write
// in the folder) is replaced by a file of our own, never followed.
int open_lock_file(const std::filesystem::path& file) {
    for (int attempt = 0; attempt < 4; ++attempt) {
        const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd >= 0 || errno != ELOOP) return fd;
        if (::unlink(file.c_str()) != 0 && errno != ENOENT) return -1;
        const int made = ::open(file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (made >= 0 || errno != EEXIST) return made;
    }
    errno = ELOOP;
    return -1;
}

}  // namespace

outcome take(const std::vector<std::filesystem::path>& files, const ending_wait& wait,
             std::vector<std::string>* faults) {
    std::lock_guard lock(mutex);
    if (held_fd >= 0) return outcome::taken;
    for (const std::filesystem::path& file : files) {
        const int fd = open_lock_file(file);
        if (fd < 0) {
            if (faults) faults->push_back(std::string("the lock file cannot be made: ") + std::strerror(errno));
            continue;
        }
        found result = try_take(fd);
        if (result == found::ending) {
            if (wait.on_wait) wait.on_wait();
            result = wait_for_end(fd, wait.longest);  // closes fd unless taken
        } else if (result != found::taken) {
            ::close(fd);
        }
        switch (result) {
            case found::taken:
                held_fd = fd;
                return outcome::taken;
            case found::running:
            case found::ending:
                return outcome::held_elsewhere;
            case found::still_ending:
                return outcome::still_ending;
            case found::failed:
                if (faults) faults->push_back("the file system takes no locks");
                break;  // a file system without such locks: the next file
        }
    }
    return outcome::unavailable;
}

void mark_ending() {
    std::lock_guard lock(mutex);
    if (held_fd >= 0) lock_range(held_fd, F_OFD_SETLK, F_UNLCK, serving_byte, 1);
}

void release() {
    std::lock_guard lock(mutex);
    if (held_fd < 0) return;
    // Unlocked first: a child process forked meanwhile shares the open file, and closing our
    // descriptor alone would leave the lock with it.
    lock_range(held_fd, F_OFD_SETLK, F_UNLCK, 0, 0);
    ::close(held_fd);
    held_fd = -1;
}

}  // namespace platform::instance_lock
