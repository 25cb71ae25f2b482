#include "dalvo/auth_file.hpp"

#include <mutex>
#include <stdexcept>

#include "persk/persk.hpp"

namespace dalvo {

// The cloud clients serialise their credentials themselves; until they exist there is no
// sign-in to keep, and a saved one cannot be brought back.
codec::sign_in google_sign_in_bytes() {
    std::lock_guard lock(persk::state_mutex);
    if (persk::google_code) throw std::logic_error("the Google sign-in cannot be saved in this build");
    return std::nullopt;
}

codec::sign_in microsoft_sign_in_bytes() {
    std::lock_guard lock(persk::state_mutex);
    if (persk::microsoft_code) throw std::logic_error("the Microsoft sign-in cannot be saved in this build");
    return std::nullopt;
}

void restore_google_sign_in(const codec::sign_in& saved) {
    if (saved) throw std::logic_error("the Google sign-in cannot be restored in this build");
    std::lock_guard lock(persk::state_mutex);
    persk::google_code.reset();
}

void restore_microsoft_sign_in(const codec::sign_in& saved) {
    if (saved) throw std::logic_error("the Microsoft sign-in cannot be restored in this build");
    std::lock_guard lock(persk::state_mutex);
    persk::microsoft_code.reset();
}

}  // namespace dalvo
