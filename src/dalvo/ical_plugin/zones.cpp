#include "dalvo/ical_plugin/zones.hpp"

#include <chrono>
#include <optional>
#include <string_view>

#include "platform/timezones.hpp"
#include "platform/windows_zones.hpp"

namespace dalvo::ical {

namespace {

std::chrono::sys_seconds utc_instant(const icaltimetype& t) {
    using namespace std::chrono;
    const sys_days day{year{t.year} / month{static_cast<unsigned>(t.month)} / static_cast<unsigned>(t.day)};
    return day + hours{t.hour} + minutes{t.minute} + seconds{t.second};
}

// A TZID as written may be quoted, and may begin with "/" (a globally unique name).
std::string zone_name(std::string_view tzid) {
    if (tzid.size() >= 2 && tzid.front() == '"' && tzid.back() == '"') tzid = tzid.substr(1, tzid.size() - 2);
    if (!tzid.empty() && tzid.front() == '/') tzid.remove_prefix(1);
    return std::string(tzid);
}

// The instant at which the clock of the zone named `tzid` reads `when`, when the zone is known.
std::optional<std::chrono::sys_seconds> instant_in(const icaltimetype& when, const char* tzid, icalcomponent* calendar) {
    const std::string name = zone_name(tzid);
    const platform::tz::local_time reading{when.year, when.month, when.day, when.hour, when.minute, when.second};
    if (platform::tz::is_zone(name)) return platform::tz::instant_of(reading, name);
    if (auto windows = platform::tz::zone_of_windows_name(name); windows && platform::tz::is_zone(*windows))
        return platform::tz::instant_of(reading, *windows);
    // The file's own definition of the zone.
    if (icaltimezone* own = calendar ? icalcomponent_get_timezone(calendar, tzid) : nullptr) {
        icaltimetype converted = when;
        converted.zone = nullptr;
        icaltimezone_convert_time(&converted, own, icaltimezone_get_utc_timezone());
        return utc_instant(converted);
    }
    return std::nullopt;
}

wall_time as_written(const icaltimetype& when) {
    if (when.is_date) return {when.year, when.month, when.day, 0, 0};
    return {when.year, when.month, when.day, when.hour, when.minute};
}

}  // namespace

wall_time local_start(const icaltimetype& when, const char* tzid, icalcomponent* calendar,
                      const std::string& local_zone) {
    if (when.is_date) return as_written(when);
    std::optional<std::chrono::sys_seconds> instant;
    if (icaltime_is_utc(when)) {
        instant = utc_instant(when);
    } else if (tzid && *tzid) {
        instant = instant_in(when, tzid, calendar);
    }
    if (!instant) return as_written(when);
    // A zone may move a start at the calendar's ends into the year 0 or 10000; the import refuses it.
    const platform::tz::local_time local = platform::tz::at_instant(*instant, local_zone);
    return {local.year, local.month, local.day, local.hour, local.minute};
}

}  // namespace dalvo::ical
