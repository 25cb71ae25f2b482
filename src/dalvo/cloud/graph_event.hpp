// Between Graph's JSON for calendars and events and our structs, with the start moved into the
// local zone when Graph answers in another one (an IANA zone or a Windows zone name), and a
// series' pattern and range written as an iCalendar rule.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "dalvo/cloud/outlook_event.hpp"

namespace dalvo::cloud::graph {

outlook_calendar read_calendar(const nlohmann::json& resource);
// Throws cloud_error when the resource lacks what an event needs.
outlook_event read_event(const nlohmann::json& resource, const std::string& calendar_id, const std::string& zone);
// The writable fields of `event` as Graph takes them, its start read on the wall clock of `zone`
// and sent with that zone's Windows name, or in UTC when the zone has none.
nlohmann::json writable(const outlook_event& event, const std::string& zone);

}  // namespace dalvo::cloud::graph
