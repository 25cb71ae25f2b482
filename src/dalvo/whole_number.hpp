// Reading whole numbers out of texts the way the wizard, the settings and recurrence rules
// write them: optional white space around, an optional sign, decimal digits.
#pragma once

#include <string_view>

namespace dalvo {

// Throws std::invalid_argument when `text` is not a whole number or does not fit an int.
int parse_whole(std::string_view text);

}  // namespace dalvo
