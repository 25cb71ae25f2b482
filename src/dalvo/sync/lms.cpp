/*
 * Moves the start time of the next Google pull forward once a pass has read every chosen calendar.
 */
#include "dalvo/sync/lms.hpp"

#include <algorithm>
#include <mutex>

#include "persk/persk.hpp"

namespace dalvo {

void move_lms_on(const std::optional<std::string>& asked_since, const std::set<std::string>& complete,
                 const std::string& started) {
    std::lock_guard lock(persk::state_mutex);
    const std::vector<std::string>& chosen = persk::calendars.google.second;
    const bool all_read =
        std::all_of(chosen.begin(), chosen.end(), [&](const std::string& id) { return complete.count(id) > 0; });
    // With no calendar chosen all_of is true, so `lms` can still move on.
    if (persk::lms == asked_since && all_read) persk::lms = started;
}

}  // namespace dalvo
