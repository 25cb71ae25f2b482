/*
 * Decides whether a repeating series still has an occurrence at or after a given instant, trying
 * the cheap answers first. An endless rule settles it, then a first start still to come; if
 * neither does, the iCalendar plugin is loaded to go through the occurrences. An unknown zone, a
 * plugin that will not load and lines it cannot read all reach the caller as unreadable_series.
 */
#include "dalvo/repeating_series.hpp"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "dalvo/ical_plugin.hpp"
#include "platform/plugin.hpp"

namespace dalvo {

namespace {

bool starts_with_word(std::string_view line, std::string_view word) {
    if (line.size() < word.size()) return false;
    return std::equal(word.begin(), word.end(), line.begin(),
                      [](char a, char b) { return a == std::toupper(static_cast<unsigned char>(b)); });
}

// Just the rule is put in capitals, so `part` must already be in capitals to be found.
bool mentions(std::string_view rule, std::string_view part) {
    std::string upper(rule);
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
    return upper.find(part) != std::string::npos;
}

// A rule without UNTIL and COUNT goes on for ever, whatever else the series says.
bool never_ends(const repeating_series& series) {
    for (const std::string& line : series.lines)
        if (starts_with_word(line, "RRULE:") && !mentions(line, "UNTIL=") && !mentions(line, "COUNT=")) return true;
    return false;
}

// The start is the first occurrence: when it is still to come, so is the series, unless an EXDATE
// may take it out.
bool starts_from(const repeating_series& series, std::chrono::sys_seconds now) {
    // Even an EXDATE for another day gives false here: the dates are not compared, and the
    // iterator decides.
    for (const std::string& line : series.lines)
        if (starts_with_word(line, "EXDATE")) return false;
    platform::tz::local_time start = series.start;
    if (series.all_day) {
        start.hour = 0;
        start.minute = 1;
    }
    return platform::tz::instant_of(start, series.zone) >= now;
}

}  // namespace

bool has_occurrence_from(const repeating_series& series, std::chrono::sys_seconds now) {
    if (never_ends(series)) return true;
    try {
        // False is no verdict yet: a series that started in the past can still have later
        // occurrences.
        if (starts_from(series, now)) return true;
    } catch (const platform::tz::unknown_zone& failure) {
        throw unreadable_series(failure.what());
    }
    bool found = false;
    std::string error;
    try {
        const auto& library = platform::plugin::kept<ical::plugin_api::table>("ical");
        if (!library.has_occurrence_from(series, now, found, error)) throw unreadable_series(error);
    } catch (const platform::plugin::load_error& failure) {
        throw unreadable_series(std::string("the recurrence iterator cannot be loaded: ") + failure.what());
    }
    return found;
}

}  // namespace dalvo
