// Alert boxes in the order their alerts fired.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>

namespace program {

struct alert_box {
    std::string text;
    std::string caption;
    std::function<void()> closed;  // runs once the box is closed
};

// An alert takes its turn as it fires, on the toolkit thread; its box is handed over later, once
// its sound plays, from whichever thread runs it, and is shown only after the boxes of every
// earlier turn. So alarms fired one after another get their boxes in that order however their
// threads are scheduled. Toolkit thread only.
class alert_turns {
public:
    using turn = unsigned long long;
    // `later` runs work on the toolkit thread once the current event is handled.
    explicit alert_turns(std::function<void(std::function<void()>)> later) : later_(std::move(later)) {}

    turn take() { return taken_++; }
    // The box of `which` (none: the alert ends without one). Shown at once when its turn has come;
    // the boxes ready behind it follow on a later event, so that whoever handed this one over is not
    // held while they are shown.
    void hand(turn which, std::optional<alert_box> box);
    // Closes the boxes still waiting for their turn, unseen (the exit).
    void drop_waiting();

private:
    void show_next();

    std::function<void(std::function<void()>)> later_;
    turn taken_ = 0;
    turn next_ = 0;
    std::map<turn, std::optional<alert_box>> handed_;
};

}  // namespace program
