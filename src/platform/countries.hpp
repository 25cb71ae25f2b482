// ISO 3166-1 short country names (iso-codes).
#pragma once

#include <optional>
#include <string>

namespace platform::countries {

// Both throw when the iso-codes table cannot be read.
std::optional<std::string> name_of(const std::string& code);   // "DE" -> "Germany"
std::optional<std::string> code_of(const std::string& name);   // "Germany" -> "DE"

}  // namespace platform::countries
