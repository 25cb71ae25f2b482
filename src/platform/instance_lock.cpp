#include "platform/instance_lock.hpp"

#include <cerrno>
#include <mutex>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace platform::instance_lock {

namespace {

std::mutex mutex;
int held_fd = -1;

int open_lock_file(const std::filesystem::path& file) {
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    // A lock file that is there but cannot be written still takes a lock.
    if (fd < 0 && (errno == EACCES || errno == EROFS)) fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    return fd;
}

}  // namespace

outcome take(const std::filesystem::path& file) {
    std::lock_guard lock(mutex);
    if (held_fd >= 0) return outcome::taken;
    const int fd = open_lock_file(file);
    if (fd < 0) return outcome::unavailable;
    int result = 0;
    do {
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result == 0) {
        held_fd = fd;
        return outcome::taken;
    }
    const bool busy = errno == EWOULDBLOCK;
    ::close(fd);
    return busy ? outcome::held_elsewhere : outcome::unavailable;
}

void release() {
    std::lock_guard lock(mutex);
    if (held_fd < 0) return;
    // Closing the only descriptor of the open file lets the lock go.
    ::close(held_fd);
    held_fd = -1;
}

}  // namespace platform::instance_lock
