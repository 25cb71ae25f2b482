// A timer that calls its work itself, from the toolkit's event loop. A timer event would be matched
// against every handler bound to the window (each shortcut and command), and the toolkit's own
// timers start its idle pass over the windows after every call, for a window nobody sees as well.
#pragma once

#include <functional>

namespace platform {

class call_timer {
public:
    call_timer() = default;
    ~call_timer();
    call_timer(const call_timer&) = delete;
    call_timer& operator=(const call_timer&) = delete;

    void on_time(std::function<void()> work);
    // Asked after each call: whether the toolkit's idle pass follows it, as it follows an event
    // (the windows' pending layout and upkeep). Without an answer, it always does.
    void idle_after(std::function<bool()> wanted);

    // Calls the work every `milliseconds`, or once; a timer running already is started afresh.
    void Start(int milliseconds, bool once = false);
    void StartOnce(int milliseconds) { Start(milliseconds, true); }
    void Stop();
    bool IsRunning() const { return source_ != 0; }
    bool IsOneShot() const { return once_; }
    int GetInterval() const { return interval_; }

private:
    static int fire(void* timer);

    unsigned source_ = 0;
    int interval_ = 0;
    bool once_ = false;
    std::function<void()> work_;
    std::function<bool()> idle_wanted_;
};

}  // namespace platform
