// The recurrence iterator inside the iCalendar plugin.
#pragma once

#include <chrono>

#include "dalvo/repeating_series.hpp"

namespace dalvo {

// What `has_occurrence_from` answers, worked out with libical. Throws unreadable_series.
bool series_has_occurrence_from(const repeating_series& series, std::chrono::sys_seconds now);

}  // namespace dalvo
