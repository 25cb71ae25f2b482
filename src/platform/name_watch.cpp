#include "platform/name_watch.hpp"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace platform {

namespace {

// A name made, moved in or out, written or removed; the folder itself removed or moved away.
constexpr std::uint32_t watched_events =
    IN_CREATE | IN_MOVED_TO | IN_MOVED_FROM | IN_CLOSE_WRITE | IN_DELETE | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

constexpr std::uint32_t folder_gone = IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT;

}  // namespace

name_watch::name_watch(const std::vector<std::filesystem::path>& files) {
    for (const std::filesystem::path& file : files) {
        const std::filesystem::path place = file.has_parent_path() ? file.parent_path() : ".";
        folders_[place].names.insert(file.filename());
    }
    // The folders are watched from the first look on, which tells the caller to look itself.
    queue_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
}

name_watch::~name_watch() {
    if (queue_ >= 0) close(queue_);
}

bool name_watch::watch_all() {
    bool all = true;
    for (auto& [path, each] : folders_) {
        if (each.watch >= 0) continue;
        all = false;
        each.watch = inotify_add_watch(queue_, path.c_str(), watched_events);
    }
    return all;
}

bool name_watch::changed() {
    if (queue_ < 0) return true;
    bool changed = false;
    // Aligned for the records the kernel writes into it.
    alignas(inotify_event) char buffer[4096];
    while (true) {
        const ssize_t got = read(queue_, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;  // EAGAIN: nothing more has happened
        for (const char* at = buffer; at < buffer + got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(at);
            at += sizeof(inotify_event) + event->len;
            if (event->mask & IN_Q_OVERFLOW) {
                changed = true;  // events were lost: any name may have changed
                continue;
            }
            for (auto& [path, each] : folders_) {
                if (each.watch != event->wd) continue;
                if (event->mask & folder_gone) {
                    // The folder went (a folder moved away would still be watched where it went):
                    // its path is watched afresh, and what is there now is found by looking.
                    if (!(event->mask & IN_IGNORED)) inotify_rm_watch(queue_, each.watch);
                    each.watch = -1;
                    changed = true;
                } else if (event->len > 0 && each.names.contains(event->name)) {
                    changed = true;
                }
            }
        }
    }
    // A folder watched only now may have had the names made before: the caller looks.
    if (!watch_all()) changed = true;
    return changed;
}

}  // namespace platform
