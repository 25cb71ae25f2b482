// A cloud series with no occurrence left is no event any more: a pull stores nothing of it, and a
// record linked to it loses that link.
#pragma once

#include <chrono>
#include <string>

#include <nlohmann/json.hpp>

#include "dalvo/cloud/outlook_event.hpp"

namespace dalvo {

// A Google item whose `recurrence` lines, read from its start, bring no occurrence at or after
// `now`. All-day series are read on the clock of `local_zone`. An item that is no series, or whose
// rules cannot be read, is not over.
bool google_series_over(const nlohmann::json& item, const std::string& local_zone, std::chrono::sys_seconds now);
// The same for an Outlook series, from its pattern and range.
bool outlook_series_over(const cloud::outlook_event& event, std::chrono::sys_seconds now);

}  // namespace dalvo
