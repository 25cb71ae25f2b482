// The items of one Google events list as a pull takes them.
#pragma once

#include <chrono>
#include <string>

#include <nlohmann/json.hpp>

#include "dalvo/sync/match.hpp"

namespace dalvo {

// Adds the items of calendar `calendar_id` to `into`, starts on the wall clock of `local_zone`:
// each live item as a record; each cancelled item (a deleted event, or one deleted occurrence of a
// series, which has an id of its own) and each series with no occurrence at or after `now` as a
// copy deleted, so the record that holds exactly that id loses its link. An item that cannot be
// read is logged and left out.
void read_google_items(const nlohmann::json& items, const std::string& calendar_id, const std::string& local_zone,
                       std::chrono::sys_seconds now, pull_result& into);

}  // namespace dalvo
