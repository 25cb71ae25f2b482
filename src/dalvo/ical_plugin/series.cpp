// Whether a series has an occurrence left, with libical's recurrence iterator.
#include "dalvo/ical_plugin/series.hpp"

#include <algorithm>
#include <cctype>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include <libical/ical.h>

#include "platform/windows_zones.hpp"

namespace dalvo {

namespace {

using std::chrono::sys_seconds;

// Recurrence lines are short; anything else is not a rule of a calendar service, and libical's
// reading of a long line takes time that grows with the square of its length.
constexpr std::size_t longest_line = 2000;
constexpr std::size_t most_lines = 200;
// Steps of one rule before giving up and taking the series as going on: a daily rule from a
// hundred years back still fits, and a rule that would need more is never taken for an ended one.
constexpr int most_steps = 50'000;

struct free_component {
    void operator()(icalcomponent* c) const { icalcomponent_free(c); }
};
struct free_iterator {
    void operator()(icalrecur_iterator* i) const { icalrecur_iterator_free(i); }
};

platform::tz::local_time wall_of(const icaltimetype& t) {
    platform::tz::local_time wall;
    wall.year = t.year;
    wall.month = t.month;
    wall.day = t.day;
    if (t.is_date) {
        wall.minute = 1;  // as the store keeps a day's event
    } else {
        wall.hour = t.hour;
        wall.minute = t.minute;
    }
    return wall;
}

icaltimetype floating(const platform::tz::local_time& wall, bool date) {
    icaltimetype t = icaltime_null_time();
    t.year = wall.year;
    t.month = wall.month;
    t.day = wall.day;
    t.is_date = date ? 1 : 0;
    if (!date) {
        t.hour = wall.hour;
        t.minute = wall.minute;
    }
    return t;
}

sys_seconds utc_instant(const icaltimetype& t) {
    using namespace std::chrono;
    return sys_days{year{t.year} / month{static_cast<unsigned>(t.month)} / static_cast<unsigned>(t.day)} +
           hours{t.hour} + minutes{t.minute} + seconds{t.second};
}

// The zone a TZID names: an IANA zone or a Windows zone name; none for another name.
std::optional<std::string> zone_named(const char* tzid) {
    if (!tzid || !*tzid) return std::nullopt;
    std::string name = tzid;
    if (!name.empty() && name.front() == '/') name.erase(0, 1);
    if (platform::tz::is_zone(name)) return name;
    if (auto windows = platform::tz::zone_of_windows_name(name); windows && platform::tz::is_zone(*windows))
        return windows;
    return std::nullopt;
}

// Reads the series' times as instants: UTC as it is, a time with a known TZID on that zone's clock,
// every other one on the series' own clock.
class series_clock {
public:
    explicit series_clock(const repeating_series& series) : zone_(series.zone) {}

    sys_seconds instant(const icaltimetype& t, const char* tzid = nullptr) const {
        if (icaltime_is_utc(t) && !t.is_date) return utc_instant(t);
        return platform::tz::instant_of(wall_of(t), zone_named(tzid).value_or(zone_));
    }
    // The series' clock at `at`.
    platform::tz::local_time wall(sys_seconds at) const { return platform::tz::at_instant(at, zone_); }

private:
    std::string zone_;
};

const char* tzid_of(icalproperty* property) {
    icalparameter* parameter = icalproperty_get_first_parameter(property, ICAL_TZID_PARAMETER);
    return parameter ? icalparameter_get_tzid(parameter) : nullptr;
}

bool starts_with_word(const std::string& line, const char* word) {
    const std::string_view w(word);
    if (line.size() < w.size()) return false;
    return std::equal(w.begin(), w.end(), line.begin(),
                      [](char a, char b) { return a == std::toupper(static_cast<unsigned char>(b)); });
}

std::unique_ptr<icalcomponent, free_component> parsed(const repeating_series& series) {
    if (series.lines.size() > most_lines) throw unreadable_series("a series with too many recurrence lines");
    std::string text = "BEGIN:VEVENT\r\n";
    for (const std::string& line : series.lines) {
        if (line.size() > longest_line) throw unreadable_series("a recurrence line too long to be one");
        // One line each: a line break could bring in other properties or components.
        if (std::any_of(line.begin(), line.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; }))
            throw unreadable_series("a recurrence line with a control character");
        if (!starts_with_word(line, "RRULE") && !starts_with_word(line, "RDATE") && !starts_with_word(line, "EXDATE"))
            throw unreadable_series("a recurrence line that is no RRULE, RDATE or EXDATE");
        text += line + "\r\n";
    }
    text += "END:VEVENT\r\n";
    std::unique_ptr<icalcomponent, free_component> event(icalparser_parse_string(text.c_str()));
    if (!event || icalcomponent_isa(event.get()) != ICAL_VEVENT_COMPONENT)
        throw unreadable_series("the recurrence lines cannot be read");
    // libical puts what it cannot read aside as an error property: a rule or date left out must
    // not make the series look ended.
    if (icalcomponent_get_first_property(event.get(), ICAL_XLICERROR_PROPERTY))
        throw unreadable_series("a recurrence line cannot be read");
    return event;
}

// UNTIL on the series' clock and of the start's kind (a date, or a time), as the iterator compares
// it with the occurrences.
icaltimetype until_on(icaltimetype until, const series_clock& clock, bool all_day) {
    if (icaltime_is_utc(until) && !until.is_date) until = floating(clock.wall(utc_instant(until)), false);
    until.zone = nullptr;
    if (all_day && !until.is_date) {
        until.is_date = 1;
        until.hour = until.minute = until.second = 0;
    } else if (!all_day && until.is_date) {
        // A date ends the series with that day.
        until.is_date = 0;
        until.hour = 23;
        until.minute = 59;
        until.second = 59;
    }
    return until;
}

}  // namespace

bool series_has_occurrence_from(const repeating_series& series, sys_seconds now) {
    const auto event = parsed(series);
    const series_clock clock(series);

    std::set<sys_seconds> excluded;
    for (icalproperty* p = icalcomponent_get_first_property(event.get(), ICAL_EXDATE_PROPERTY); p;
         p = icalcomponent_get_next_property(event.get(), ICAL_EXDATE_PROPERTY))
        excluded.insert(clock.instant(icalproperty_get_exdate(p), tzid_of(p)));
    const auto left = [&](sys_seconds at) { return at >= now && !excluded.count(at); };

    const icaltimetype start = floating(series.start, series.all_day);
    if (left(clock.instant(start))) return true;

    for (icalproperty* p = icalcomponent_get_first_property(event.get(), ICAL_RDATE_PROPERTY); p;
         p = icalcomponent_get_next_property(event.get(), ICAL_RDATE_PROPERTY)) {
        const icaldatetimeperiodtype value = icalproperty_get_rdate(p);
        const icaltimetype at = icaltime_is_null_time(value.time) ? value.period.start : value.time;
        if (icaltime_is_null_time(at)) throw unreadable_series("an RDATE without a date");
        if (left(clock.instant(at, tzid_of(p)))) return true;
    }

    for (icalproperty* p = icalcomponent_get_first_property(event.get(), ICAL_RRULE_PROPERTY); p;
         p = icalcomponent_get_next_property(event.get(), ICAL_RRULE_PROPERTY)) {
        icalrecurrencetype rule = icalproperty_get_rrule(p);
        if (rule.freq == ICAL_NO_RECURRENCE) throw unreadable_series("an RRULE without a frequency");
        if (!icaltime_is_null_time(rule.until)) {
            rule.until = until_on(rule.until, clock, series.all_day);
            // Ended before now: no step needed.
            icaltimetype last_moment = rule.until;
            if (last_moment.is_date) {
                last_moment.is_date = 0;
                last_moment.hour = 23;
                last_moment.minute = 59;
            }
            if (clock.instant(last_moment) < now) continue;
        } else if (rule.count <= 0) {
            return true;  // no end
        }
        std::unique_ptr<icalrecur_iterator, free_iterator> steps(icalrecur_iterator_new(rule, start));
        if (!steps) throw unreadable_series("a rule the iterator cannot follow");
        bool ended = false;
        for (int step = 0; step < most_steps && !ended; ++step) {
            const icaltimetype at = icalrecur_iterator_next(steps.get());
            if (icaltime_is_null_time(at)) {
                ended = true;
            } else if (left(clock.instant(at))) {
                return true;
            }
        }
        if (!ended) return true;  // too long to follow: never taken for ended
    }
    return false;
}

}  // namespace dalvo
