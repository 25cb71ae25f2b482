// What Merivane reads of a compiled zone file (TZif) itself.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace platform::tz {

// The TZ string a zone file of version 2 or later ends with, which gives the zone's rule after the
// last change the file lists. None for an older file, a file that cannot be read, or one that is
// not a zone file; empty when the file gives no rule.
std::optional<std::string> zone_file_rule(const std::filesystem::path& file);

}  // namespace platform::tz
