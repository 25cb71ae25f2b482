#include "dalvo/sync/lms.hpp"

#include <mutex>

#include "persk/persk.hpp"

namespace dalvo {

void move_lms_on(const std::optional<std::string>& asked_since, const std::vector<std::string>& asked_calendars,
                 const std::string& started) {
    std::lock_guard lock(persk::state_mutex);
    if (persk::lms == asked_since && persk::calendars.google.second == asked_calendars) persk::lms = started;
}

}  // namespace dalvo
