// Text that is certain to be UTF-8, for calendar files that may not be.
#pragma once

#include <string>
#include <string_view>

namespace dalvo::ical {

// `text` with every byte sequence that is not well-formed UTF-8 replaced by U+FFFD.
std::string valid_utf8(std::string_view text);

}  // namespace dalvo::ical
