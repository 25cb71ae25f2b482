// The UTC time text that the pull keeps in `persk::lms` and sends to Google as `updatedMin`.
#pragma once

#include <chrono>
#include <string>

namespace dalvo {

// "2024-03-05T09:15:02.123456Z", or "2024-03-05T09:15:02Z" when the fraction of the second is zero.
std::string utc_text(std::chrono::system_clock::time_point when);
std::string utc_text_now();

}  // namespace dalvo
