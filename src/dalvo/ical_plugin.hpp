// The operations of the iCalendar plugin (libmerivane_ical.so, libical), behind ical_read.hpp and
// ical_write.hpp. Nothing crosses as an exception: a failure comes back as its text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "dalvo/ical_read.hpp"
#include "persk/types.hpp"

namespace dalvo::ical::plugin_api {

struct table {
    bool (*read_events)(std::string_view text, const std::string& local_zone, std::vector<read_event>& events,
                        std::string& error);
    bool (*write_events)(const std::vector<persk::event_record>& events, std::string& text, std::string& error);
};

}  // namespace dalvo::ical::plugin_api
