#include "dalvo/ical_export.hpp"

#include <mutex>

#include "dalvo/ical_write.hpp"
#include "persk/persk.hpp"
#include "platform/paths.hpp"

namespace dalvo::ical {

std::filesystem::path export_events(const std::filesystem::path& folder, const std::vector<persk::event_record>& events) {
    const std::filesystem::path file = folder / export_name;
    platform::paths::write_file_atomically(file, write_events(events));
    return file;
}

std::vector<persk::event_record> store_snapshot() {
    std::lock_guard lock(persk::events_mutex);
    return persk::events;
}

}  // namespace dalvo::ical
