// The error logger's in-memory text: it only grows, and each record is appended in one piece.
#pragma once

#include <mutex>
#include <string>
#include <string_view>

namespace quennet {

class log_buffer {
public:
    void append(std::string_view text) {
        std::lock_guard lock(mutex_);
        text_.append(text);
    }
    // A copy of everything written so far.
    std::string text() const {
        std::lock_guard lock(mutex_);
        return text_;
    }

private:
    mutable std::mutex mutex_;
    std::string text_;
};

}  // namespace quennet
