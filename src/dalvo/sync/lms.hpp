// `persk::lms`, the time from which the Google pass asks only for what changed.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace dalvo {

// After a Google pass that succeeded: `lms` becomes `started`, the time taken before the pass's
// first request, unless the calendar picker has reset `lms` or changed the chosen Google calendars
// since the pass read them (`asked_since`, `asked_calendars`); the next pull then asks for all.
void move_lms_on(const std::optional<std::string>& asked_since, const std::vector<std::string>& asked_calendars,
                 const std::string& started);

}  // namespace dalvo
