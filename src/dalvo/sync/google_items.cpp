/*
 * Sorts the items of one Google calendar into the two lists of a pull result, copies deleted and
 * events to take in. Failures are caught item by item, so an unreadable one does not cost the
 * others.
 */
#include "dalvo/sync/google_items.hpp"

#include "dalvo/sync/pulled_records.hpp"
#include "dalvo/sync/series_end.hpp"
#include "platform/log.hpp"

namespace dalvo {

void read_google_items(const nlohmann::json& items, const std::string& calendar_id, const std::string& local_zone,
                       std::chrono::sys_seconds now, pull_result& into) {
    for (const nlohmann::json& item : items) {
        try {
            if (is_cancelled(item) || google_series_over(item, local_zone, now)) {
                // Just the id is read here, and an item without one throws and is logged below.
                into.deleted.push_back({cloud_service::google, calendar_id, item.at("id").get<std::string>()});
                continue;
            }
            into.events.push_back({google_record(item, calendar_id, local_zone), cloud_service::google});
        } catch (const std::exception& failure) {
            platform::log::get("sync")->warn("pull: an item of the Google calendar {} is left out: {}", calendar_id,
                                             failure.what());
        }
    }
}

}  // namespace dalvo
