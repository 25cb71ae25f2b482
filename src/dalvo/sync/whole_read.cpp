/*
 * Takes the linked copies under the lock as a sorted set, then, once a calendar is read, reports
 * those missing from its listed ids.
 */
#include "dalvo/sync/whole_read.hpp"

#include <algorithm>
#include <mutex>

#include "persk/persk.hpp"

namespace dalvo {

linked_copies copies_linked(cloud_service service, const std::vector<std::string>& calendars) {
    linked_copies linked;
    std::lock_guard lock(persk::events_mutex);
    for (const persk::event_record& r : persk::events)
        for (const persk::cloud_link& link : service == cloud_service::google ? r.gc : r.microsoft_id)
            if (link.event_id && std::find(calendars.begin(), calendars.end(), link.calendar) != calendars.end())
                linked.emplace(link.calendar, *link.event_id);
    return linked;
}

void note_unlisted(cloud_service service, const std::string& calendar, const linked_copies& linked,
                   const std::set<std::string>& listed, pull_result& into) {
    // Pairs sort by calendar first and an empty id sorts before longer ones, so the walk starts at
    // this calendar's first copy and stops at the next calendar.
    for (auto copy = linked.lower_bound({calendar, ""}); copy != linked.end() && copy->first == calendar; ++copy)
        if (!listed.count(copy->second)) into.deleted.push_back({service, calendar, copy->second});
}

std::set<std::string> google_item_ids(const nlohmann::json& items) {
    std::set<std::string> ids;
    // An empty set makes `note_unlisted` report each linked copy of the calendar, so completeness
    // must be settled first.
    if (!items.is_array()) return ids;
    for (const nlohmann::json& item : items)
        if (item.is_object() && item.contains("id") && item["id"].is_string()) ids.insert(item["id"].get<std::string>());
    return ids;
}

}  // namespace dalvo
