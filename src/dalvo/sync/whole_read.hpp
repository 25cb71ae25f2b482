// What a calendar read whole tells of deletions: a whole read lists every event the calendar
// still holds, so a copy the store links to that it does not list was deleted there, also while
// the program was closed or before the service forgot its changes.
#pragma once

#include <set>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "dalvo/sync/match.hpp"

namespace dalvo {

// (calendar, event id) of the copies the store links to.
using linked_copies = std::set<std::pair<std::string, std::string>>;

// The copies of `service` in the named calendars that the store links to. Read before those
// calendars are: a copy made after this (by the wizard, meanwhile) cannot be taken for a deleted
// one. Records without a link have no part in it and stay.
linked_copies copies_linked(cloud_service service, const std::vector<std::string>& calendars);

// After a complete read of the whole of `calendar` (every page, no failure) that listed the event
// ids `listed`: each copy of `linked` in that calendar that it did not list goes into `into` as
// deleted. Only the copy of that id goes: a series and each of its moved or cancelled occurrences
// have ids of their own.
void note_unlisted(cloud_service service, const std::string& calendar, const linked_copies& linked,
                   const std::set<std::string>& listed, pull_result& into);

// The ids of the items of a Google events list, those that cannot be read as events among them.
std::set<std::string> google_item_ids(const nlohmann::json& items);

}  // namespace dalvo
