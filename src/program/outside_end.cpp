#include "program/outside_end.hpp"

#include <condition_variable>
#include <mutex>
#include <thread>

#include <unistd.h>

#include "platform/end_requests.hpp"
#include "platform/log.hpp"
#include "program/end.hpp"
#include "program/mywin.hpp"

namespace program::outside_end {

namespace {

std::mutex mutex;
std::condition_variable over_changed;
Mywin* current = nullptr;
bool asked_for = false;
bool over = false;
std::chrono::steady_clock::time_point deadline;
std::thread bound;

// Starts the bound of the end, once; gives its deadline.
std::chrono::steady_clock::time_point bound_the_end() {
    std::lock_guard lock(mutex);
    if (asked_for) return deadline;
    asked_for = true;
    deadline = std::chrono::steady_clock::now() + longest_end;
    bound = std::thread([] {
        std::unique_lock wait(mutex);
        if (over_changed.wait_until(wait, deadline, [] { return over; })) return;
        platform::log::get("program")->error("the end took longer than {} s and stops here; a file not yet saved "
                                             "keeps its last content",
                                             longest_end.count());
        ::_exit(1);
    });
    return deadline;
}

Mywin* window_now() {
    std::lock_guard lock(mutex);
    return current;
}

}  // namespace

void hear_signals() {
    platform::end_requests::on_signal([](int number, const char* name) {
        Mywin* window = window_now();
        if (!window) platform::end_requests::end_by_signal(number);
        platform::log::get("program")->info("{} received: the program ends as at \"Exit!\"", name);
        bound_the_end();
        window->endit();  // once only: a later signal during the save changes nothing
        // A question on screen is answered as its close box would; once its loop is gone the
        // event loop is left again, which a question's own loop would have kept from ending.
        platform::end_requests::close_modal_dialogs();
        window->CallAfter([] { program::leave_event_loop(); });
    });
}

void listen(Mywin* window) {
    {
        std::lock_guard lock(mutex);
        current = window;
    }
    hear_signals();
    platform::end_requests::on_display_loss([] {
        platform::log::get("program")->warn("the connection to the display is lost: the program saves and ends");
        const auto until = bound_the_end();
        if (Mywin* window = window_now()) window->end_without_display(until);
    });
}

bool asked() {
    std::lock_guard lock(mutex);
    return asked_for;
}

void done(Mywin* window) {
    {
        std::lock_guard lock(mutex);
        if (current == window) current = nullptr;
        over = true;
    }
    over_changed.notify_all();
    if (bound.joinable()) bound.join();
    std::lock_guard lock(mutex);
    over = false;
    asked_for = false;
}

}  // namespace program::outside_end
