// The operations of the iCalendar plugin (libmerivane_ical.so, libical), behind ical_read.hpp,
// ical_write.hpp and repeating_series.hpp. Nothing crosses as an exception: a failure comes back
// as its text.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "dalvo/ical_read.hpp"
#include "dalvo/repeating_series.hpp"
#include "persk/types.hpp"

namespace dalvo::ical::plugin_api {

struct table {
    bool (*read_events)(std::string_view text, const std::string& local_zone, std::vector<read_event>& events,
                        std::string& error);
    bool (*write_events)(const std::vector<persk::event_record>& events, std::string& text, std::string& error);
    bool (*has_occurrence_from)(const repeating_series& series, std::chrono::sys_seconds now, bool& found,
                                std::string& error);
};

}  // namespace dalvo::ical::plugin_api
