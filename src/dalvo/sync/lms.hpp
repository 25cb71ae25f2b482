// `persk::lms`, the time from which the Google pass asks only for what changed.
#pragma once

#include <optional>
#include <set>
#include <string>

namespace dalvo {

// After a Google pass: `lms` becomes `started` (the service's clock at the pass's first answer)
// when every Google calendar chosen now was read completely (`complete`) and the calendar picker
// has not reset `lms` since the pass read it (`asked_since`). Otherwise it stays, so the next pull
// asks again from the same time and a skipped calendar's changes come then.
void move_lms_on(const std::optional<std::string>& asked_since, const std::set<std::string>& complete,
                 const std::string& started);

}  // namespace dalvo
