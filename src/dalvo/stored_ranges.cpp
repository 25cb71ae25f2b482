/*
 * Checks alarms and settings against the values the program can work with, and repairs them in
 * place. Impossible alarms and unknown clocks are erased, while a single setting out of range
 * takes its value from a default-constructed settings_record. The choices for sounds and chime
 * rules come from `persk::sounds` and chime_rules, so a choice added there is accepted here too.
 */
#include "dalvo/stored_ranges.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <type_traits>

#include "dalvo/repetition.hpp"
#include "persk/persk.hpp"
#include "platform/log.hpp"
#include "platform/timezones.hpp"

namespace dalvo {

namespace {

// Positions of the settings in settings.dat.
enum position : std::size_t {
    // Counted from 0 in the order of settings_record's fields, so moving a setting in the file
    // means renumbering here.
    clocks_at = 0,
    format_at = 3,
    alarmsound_at = 4,
    bong_at = 5,
    bongsound_at = 6,
    appvolume_at = 7,
};

bool among(const std::string& value, const std::vector<std::string>& choices) {
    return std::find(choices.begin(), choices.end(), value) != choices.end();
}

}  // namespace

bool is_time_of_day(const persk::alarm_entry& alarm) {
    return alarm.hour >= 0 && alarm.hour <= 23 && alarm.minute >= 0 && alarm.minute <= 59 && alarm.second >= 0 &&
           alarm.second <= 59;
}

std::size_t drop_impossible_alarms(std::vector<persk::alarm_entry>& alarms, std::string_view route) {
    // erase_if applies the predicate exactly once to each alarm, so logging inside it gives one
    // line for each alarm dropped.
    return std::erase_if(alarms, [&](const persk::alarm_entry& alarm) {
        if (is_time_of_day(alarm)) return false;
        // The label stays out of the log, which may be sent to the maker.
        platform::log::get("dalvo")->warn("{}: an alarm at {}:{}:{} left out: no such time of day", route, alarm.hour,
                                          alarm.minute, alarm.second);
        return true;
    });
}

std::size_t settle_settings(settings_record& settings, std::size_t positions) {
    const settings_record defaults;
    std::size_t changed = 0;
    const auto reset = [&](auto& value, const auto& fallback, const char* name) {
        // A text is logged in quotes, so that an empty or blank one still shows; numbers need
        // none.
        if constexpr (std::is_same_v<std::decay_t<decltype(value)>, std::string>) {
            platform::log::get("dalvo")->warn("settings.dat: the {} \"{}\" is out of range; the default is used", name,
                                              value);
        } else {
            platform::log::get("dalvo")->warn("settings.dat: the {} {} is out of range; the default is used", name,
                                              value);
        }
        value = fallback;
        ++changed;
    };
    // `positions` is a count and the constants are indexes, hence the strict comparison: with 4
    // positions the clocks and the hour format are checked, and the later settings keep what they
    // hold.
    if (positions > clocks_at) {
        const std::size_t unknown = std::erase_if(settings.clocks, [&](const std::string& zone) {
            if (platform::tz::is_zone(zone)) return false;
            platform::log::get("dalvo")->warn("settings.dat: the clock \"{}\" names no time zone; it is left out",
                                              zone);
            return true;
        });
        // Each clock left out adds one: two unknown zones and a volume of 500 give 3.
        changed += unknown;
    }
    if (positions > format_at && settings.format != 12 && settings.format != 24)
        reset(settings.format, defaults.format, "hour format");
    if (positions > alarmsound_at && !among(settings.alarmsound, persk::sounds))
        reset(settings.alarmsound, defaults.alarmsound, "alarm sound");
    if (positions > bong_at && !among(settings.bong, chime_rules()))
        reset(settings.bong, defaults.bong, "chime rule");
    if (positions > bongsound_at && !among(settings.bongsound, persk::sounds))
        reset(settings.bongsound, defaults.bongsound, "chime sound");
    // Not a number fails both comparisons.
    if (positions > appvolume_at && !(settings.appvolume >= 0.0 && settings.appvolume <= 1.0))
        reset(settings.appvolume, defaults.appvolume, "volume");
    return changed;
}

}  // namespace dalvo
