// Repetition steps and their spoken texts, and the rule of the time chime.
#pragma once

#include <string>
#include <vector>

#include "dalvo/texts.hpp"
#include "persk/types.hpp"

namespace dalvo {

// The steps of a repetition choice of `persk::slist`, or of an RFC 5545 RRULE line
// ("RRULE:FREQ=WEEKLY;INTERVAL=2"). Throws std::invalid_argument on a text that is neither.
persk::repeat_steps get_repeat(const std::string& text);
// A byte string is always read as a rule, never as a choice.
persk::repeat_steps get_repeat(const byte_string& bytes);

// "Never.", "Every 1 day", "Every 1 year, 2 months and 3 days" ...
std::string freq_name(const persk::repeat_steps& freq);
// Only "Never." is a repetition text; any other text throws std::invalid_argument.
std::string freq_name(const std::string& freq);

std::string text_repeat(const persk::repeat_steps& what);
std::string text_repeat(const std::string& what);

// The five chime rules, in the order the Settings screen lists them.
const std::vector<std::string>& chime_rules();

// Whether the chime of the rule in `persk::bong` sounds at this minute of the hour.
bool bong(int minute);

}  // namespace dalvo
