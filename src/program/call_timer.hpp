// A timer that calls its work itself. A timer event sent to the window would be matched against
// every handler bound to it (each shortcut and command), once a second all day.
#pragma once

#include <functional>
#include <utility>

#include <wx/timer.h>

namespace program {

class call_timer : public wxTimer {
public:
    void on_time(std::function<void()> work) { work_ = std::move(work); }
    void Notify() override {
        if (work_) work_();
    }

private:
    std::function<void()> work_;
};

}  // namespace program
