// RFC 3339 times for the fakes: now, and a text turned into a number that orders correctly.
#pragma once

#include <string>

namespace fakes {

std::string now_rfc3339();
// Microseconds since the epoch of "YYYY-MM-DDTHH:MM:SS[.ffffff]Z"; -1 when unreadable.
long long rfc3339_micros(const std::string& text);

}  // namespace fakes
