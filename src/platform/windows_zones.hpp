// Windows time-zone names, as Outlook and Exchange write them in calendars ("W. Europe Standard
// Time"), and the IANA zones they stand for.
#pragma once

#include <map>
#include <optional>
#include <string>

namespace platform::tz {

// The IANA zone of a Windows zone name (letter case ignored), or none for a name that is not one.
std::optional<std::string> zone_of_windows_name(const std::string& name);
// Every Windows zone name known here (in lower case) with its IANA zone.
const std::map<std::string, std::string>& windows_zone_names();

}  // namespace platform::tz
