/*
 * Maps an attendee's participation status to the answer words used in event records, ignoring
 * case; anything unrecognised, including empty text, becomes "unconfirmed".
 */
#include <algorithm>
#include <cctype>

#include "dalvo/ical_read.hpp"

namespace dalvo::ical {

std::string answer_of(std::string_view partstat) {
    std::string word(partstat);
    std::transform(word.begin(), word.end(), word.begin(), [](unsigned char c) { return std::toupper(c); });
    if (word == "ACCEPTED") return "attending";
    if (word == "TENTATIVE") return "tentative";
    if (word == "DECLINED") return "declined";
    return "unconfirmed";
}

}  // namespace dalvo::ical
