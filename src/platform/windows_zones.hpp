// Windows time-zone names, as Outlook and Exchange write them in calendars ("W. Europe Standard
// Time"), and the IANA zones they stand for.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform::tz {

// The IANA zone of a Windows zone name (letter case ignored), or none for a name that is not one.
std::optional<std::string> zone_of_windows_name(const std::string& name);
// Every Windows zone name known here (in lower case) with its IANA zone.
const std::map<std::string, std::string>& windows_zone_names();

// The Windows zone name, as Windows writes it, of an IANA zone or of a link to one
// ("Asia/Calcutta" is "Asia/Kolkata"); none for a zone that no Windows zone stands for.
std::optional<std::string> windows_name_of_zone(const std::string& zone);
// Every IANA zone known here with the Windows zone name that keeps its clock.
const std::vector<std::pair<std::string, std::string>>& zones_with_windows_names();

}  // namespace platform::tz
