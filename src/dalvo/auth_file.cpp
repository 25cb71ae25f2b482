/*
 * Moves the two cloud sign-ins between the shared persk pointers and their saved byte form,
 * holding persk::state_mutex whenever it touches those pointers.
 */
#include "dalvo/auth_file.hpp"

#include <mutex>

#include "dalvo/cloud/google_oauth.hpp"
#include "dalvo/cloud/textbackend.hpp"
#include "persk/persk.hpp"

namespace dalvo {

codec::sign_in google_sign_in_bytes() {
    std::lock_guard lock(persk::state_mutex);
    if (!persk::google_code) return std::nullopt;
    return persk::google_code->to_bytes();
}

codec::sign_in microsoft_sign_in_bytes() {
    std::lock_guard lock(persk::state_mutex);
    if (!persk::microsoft_code) return std::nullopt;
    return persk::microsoft_code->to_bytes();
}

void restore_google_sign_in(const codec::sign_in& saved) {
    // Parsing comes before the lock and the assignment, so bytes that from_bytes rejects throw and
    // leave the current sign-in in place; an absent value clears it.
    auto credentials = saved ? cloud::google_credentials::from_bytes(*saved) : nullptr;
    std::lock_guard lock(persk::state_mutex);
    persk::google_code = std::move(credentials);
}

void restore_microsoft_sign_in(const codec::sign_in& saved) {
    auto store = saved ? cloud::textbackend::from_bytes(*saved) : nullptr;
    std::lock_guard lock(persk::state_mutex);
    persk::microsoft_code = std::move(store);
}

}  // namespace dalvo
