// The nine settings kept in settings.dat, in their fixed order.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "persk/types.hpp"

namespace dalvo {

struct settings_record {
    std::vector<std::string> clocks;
    std::optional<std::string> main_clock;
    bool show_seconds = true;
    int format = 24;
    std::string alarmsound = "default";
    std::string bong = "Never.";
    std::string bongsound = "big ben";
    double appvolume = 1.0;
    persk::calendar_choice calendars;

    bool operator==(const settings_record&) const = default;
};

}  // namespace dalvo
