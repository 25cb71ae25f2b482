/*
 * Checks and later moves the sound's silent period under the shared state lock, but plays with
 * that lock released. A throw from playing therefore passes over the update of `last_notify`.
 */
#include "dalvo/sync/notify.hpp"

#include <chrono>
#include <mutex>

#include "persk/persk.hpp"
#include "persk/play.hpp"

namespace dalvo {

namespace {

double epoch_seconds() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

void notify_event() {
    if (!persk::event_notify) return;
    {
        std::lock_guard lock(persk::state_mutex);
        if (epoch_seconds() <= persk::last_notify) return;
    }
    persk::play("sounds/new_event.ogg");
    std::lock_guard lock(persk::state_mutex);
    persk::last_notify = epoch_seconds() + 60;
}

}  // namespace dalvo
