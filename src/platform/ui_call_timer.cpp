/*
 * Runs stored work from the GLib main loop, once or repeatedly. source_ holds the pending source's
 * id, 0 when none, and both stopping and firing rely on it.
 */
#include "platform/call_timer.hpp"

#include <exception>
#include <utility>

#include <glib.h>
#include <wx/app.h>

#include "platform/log.hpp"

namespace platform {

// The pending source holds a bare pointer to this object, so it must go first.
call_timer::~call_timer() { Stop(); }

void call_timer::on_time(std::function<void()> work) { work_ = std::move(work); }

void call_timer::idle_after(std::function<bool()> wanted) { idle_wanted_ = std::move(wanted); }

void call_timer::Start(int milliseconds, bool once) {
    Stop();
    interval_ = milliseconds;
    once_ = once;
    // A negative interval becomes 0: -5 would otherwise wrap to a huge unsigned wait.
    source_ = g_timeout_add(static_cast<guint>(milliseconds < 0 ? 0 : milliseconds),
                            reinterpret_cast<GSourceFunc>(&call_timer::fire), this);
}

void call_timer::Stop() {
    if (source_ == 0) return;
    g_source_remove(source_);
    source_ = 0;
}

int call_timer::fire(void* self) {
    auto* timer = static_cast<call_timer*>(self);
    const bool again = !timer->once_;
    // Cleared before the work, which may start the timer again.
    if (!again) timer->source_ = 0;
    try {
        // The work must not destroy this timer, whose fields are read again below.
        if (timer->work_) timer->work_();
    } catch (const std::exception& failure) {
        // Nothing may pass through the event loop's C frames.
        log::get("platform")->error("timer: {}", failure.what());
    }
    // Without a predicate, each firing wakes idle handling.
    if (!timer->idle_wanted_ || timer->idle_wanted_()) wxWakeUpIdle();
    // Work that called Stop left source_ at 0, which ends a repeating timer. A one-shot restarted
    // by its work has a new source, untouched by removing this one.
    return again && timer->source_ != 0 ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}

}  // namespace platform
