#include "dalvo/sync/load.hpp"

#include <algorithm>
#include <mutex>

#include "persk/persk.hpp"
#include "platform/countries.hpp"
#include "platform/log.hpp"
#include "platform/timezones.hpp"

namespace dalvo {

void load() {
    auto log = platform::log::get("dalvo");
    try {
        std::string zone = platform::tz::machine_zone();
        std::lock_guard lock(persk::state_mutex);
        persk::localtz = std::move(zone);
    } catch (const std::exception& error) {
        log->warn("cannot tell the machine's time zone: {}", error.what());
    }
    try {
        std::vector<std::string> codes;
        {
            std::lock_guard lock(persk::state_mutex);
            codes = persk::countries;
        }
        std::vector<std::string> names;
        for (const std::string& code : codes)
            if (auto name = platform::countries::name_of(code)) names.push_back(std::move(*name));
        std::lock_guard lock(persk::state_mutex);
        persk::cnames.insert(persk::cnames.end(), names.begin(), names.end());
        std::sort(persk::cnames.begin(), persk::cnames.end());
    } catch (const std::exception& error) {
        log->warn("cannot list the country names: {}", error.what());
    }
}

}  // namespace dalvo
