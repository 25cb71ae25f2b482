/*
 * Shows boxes in turn order, whatever order they are handed over in: those that come early wait in
 * the map until the turn now due reaches them.
 */
#include "program/alert_turns.hpp"

#include "program/modal.hpp"

namespace program {

void alert_turns::hand(turn which, std::optional<alert_box> box) {
    if (which < next_) {
        // Its turn was dropped with the others at the exit.
        if (box && box->closed) box->closed();
        return;
    }
    handed_.emplace(which, std::move(box));
    if (which == next_) show_next();
}

void alert_turns::show_next() {
    const auto next = handed_.find(next_);
    if (next == handed_.end()) return;
    // Box and turn are settled before the alert opens, so a call arriving meanwhile cannot show it
    // twice.
    std::optional<alert_box> shown = std::move(next->second);
    handed_.erase(next);
    ++next_;
    if (shown) dialogs().alert(shown->text, shown->caption, std::move(shown->closed));
    if (handed_.count(next_)) later_([this] { show_next(); });
}

void alert_turns::drop_waiting() {
    std::map<turn, std::optional<alert_box>> waiting;
    waiting.swap(handed_);
    next_ = taken_;
    for (auto& [which, box] : waiting) {
        if (box && box->closed) box->closed();
    }
}

}  // namespace program
