#include "platform/timezones.hpp"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <map>
#include <mutex>
#include <optional>

#include <date/tz.h>

#include "platform/name_watch.hpp"
#include "platform/zone_file.hpp"
#include "platform/zone_rule.hpp"

namespace platform::tz {

namespace {

const std::string zoneinfo = "/usr/share/zoneinfo/";

// Debian's zoneinfo holds "localtime", a link to /etc/localtime; it is the machine's setting,
// not a zone of the database.
bool listed(const std::string& name) { return name != "localtime"; }

const date::time_zone* find_zone(const std::string& name) {
    if (!listed(name)) return nullptr;
    try {
        return date::locate_zone(name);
    } catch (const std::runtime_error&) {
        return nullptr;
    }
}

// $TZ may name a zone as "Europe/Berlin", ":Europe/Berlin" or a path into the zoneinfo folder.
std::string zone_from_tz_variable(std::string value) {
    if (!value.empty() && value[0] == ':') value.erase(0, 1);
    if (value.rfind(zoneinfo, 0) == 0) value.erase(0, zoneinfo.size());
    return value;
}

// The columns of one line of a zoneinfo table; empty for comments and blank lines.
std::vector<std::string> table_columns(const std::string& line) {
    std::vector<std::string> columns;
    if (line.empty() || line[0] == '#') return columns;
    std::size_t start = 0;
    while (true) {
        auto tab = line.find('\t', start);
        columns.push_back(line.substr(start, tab - start));
        if (tab == std::string::npos) break;
        start = tab + 1;
    }
    return columns;
}

std::vector<std::vector<std::string>> read_table(const std::string& file) {
    std::vector<std::vector<std::string>> rows;
    std::ifstream in(zoneinfo + file);
    std::string line;
    while (std::getline(in, line)) {
        auto columns = table_columns(line);
        if (!columns.empty()) rows.push_back(std::move(columns));
    }
    return rows;
}

// A zone of the database with the rule its file gives for the years after its listed changes.
struct zone_entry {
    const date::time_zone* zone = nullptr;
    std::chrono::sys_seconds listed_until;  // the last change the file lists
    std::optional<zone_rule> rule;          // followed from listed_until on
};

zone_entry entry_of(const date::time_zone* zone) {
    zone_entry entry{zone, {}, std::nullopt};
    // Past its listed changes the library keeps the last period open to the end of its years.
    entry.listed_until = zone->get_info(date::sys_days{date::year{9999} / 12 / 31}).begin;
    if (const std::optional<std::string> text = zone_file_rule(zoneinfo + zone->name()))
        entry.rule = zone_rule::parse(*text);
    return entry;
}

const zone_entry* find_entry(const std::string& name) {
    const date::time_zone* zone = find_zone(name);
    if (!zone) return nullptr;
    // Each zone file is read once, by whichever thread asks first; the library never moves or
    // frees its zones, and std::map never moves its entries.
    static std::mutex mutex;
    static std::map<const date::time_zone*, zone_entry> entries;
    std::lock_guard lock(mutex);
    auto found = entries.find(zone);
    if (found == entries.end()) found = entries.emplace(zone, entry_of(zone)).first;
    return &found->second;
}

const zone_entry& entry_or_throw(const std::string& name) {
    const zone_entry* entry = find_entry(name);
    if (!entry) throw unknown_zone("unknown time zone: " + name);
    return *entry;
}

zone_period period_at(const zone_entry& entry, std::chrono::sys_seconds instant) {
    if (entry.rule && instant >= entry.listed_until) {
        zone_period period = entry.rule->period_at(instant);
        period.begin = std::max(period.begin, entry.listed_until);
        return period;
    }
    const date::sys_info info = entry.zone->get_info(instant);
    return {info.begin, info.end, info.offset};
}

// The instants whose wall clock has a calendar date here, with room for the changes around them.
const std::chrono::sys_seconds earliest{date::sys_days{date::year{-32000} / 1 / 1}};
const std::chrono::sys_seconds latest{date::sys_days{date::year{32000} / 1 / 1}};

void check_reach(std::chrono::sys_seconds instant) {
    if (instant < earliest || instant >= latest)
        throw std::out_of_range("an instant beyond the years of the time-zone arithmetic");
}

local_time broken_down(date::local_seconds local, std::chrono::microseconds fraction) {
    using namespace std::chrono;
    auto day = date::floor<date::days>(local);
    date::year_month_day ymd{day};
    date::hh_mm_ss<seconds> time{local - day};
    local_time out;
    out.year = static_cast<int>(ymd.year());
    out.month = static_cast<int>(static_cast<unsigned>(ymd.month()));
    out.day = static_cast<int>(static_cast<unsigned>(ymd.day()));
    out.hour = static_cast<int>(time.hours().count());
    out.minute = static_cast<int>(time.minutes().count());
    out.second = static_cast<int>(time.seconds().count());
    out.microsecond = static_cast<int>(fraction.count());
    out.weekday = static_cast<int>(date::weekday{day}.iso_encoding()) - 1;
    return out;
}

local_time reading(const zone_entry& entry, std::chrono::system_clock::time_point now) {
    const auto second = date::floor<std::chrono::seconds>(now);
    return broken_down(date::local_seconds{second.time_since_epoch() + period_at(entry, second).offset},
                       date::floor<std::chrono::microseconds>(now - second));
}

}  // namespace

std::vector<std::string> zone_names() {
    std::vector<std::string> names;
    for (const auto& zone : date::get_tzdb().zones) {
        if (listed(zone.name())) names.push_back(zone.name());
    }
    std::sort(names.begin(), names.end());
    return names;
}

bool is_zone(const std::string& zone) { return find_zone(zone) != nullptr; }

std::string linked_zone(const std::string& zone) {
    // Only a name of the database is followed, so no other path is ever looked at.
    if (!find_zone(zone)) return zone;
    std::error_code failed;
    const std::filesystem::path folder = std::filesystem::canonical(zoneinfo, failed);
    if (failed) return zone;
    const std::filesystem::path target = std::filesystem::canonical(folder / zone, failed);
    if (failed) return zone;
    const std::filesystem::path inside = target.lexically_relative(folder);
    if (inside.empty() || *inside.begin() == "..") return zone;
    return inside.generic_string();
}

local_time now_in(const std::string& zone) {
    return reading(entry_or_throw(zone), std::chrono::system_clock::now());
}

std::function<local_time()> clock_in(const std::string& zone) {
    const zone_entry* found = find_entry(zone);
    if (!found) {
        return [message = "unknown time zone: " + zone]() -> local_time { throw unknown_zone(message); };
    }
    // The zone's offset is kept while it holds, so most readings need no search of its rules.
    return [found, in_force = zone_period{}]() mutable {
        const auto now = std::chrono::system_clock::now();
        const auto second = date::floor<std::chrono::seconds>(now);
        if (second < in_force.begin || second >= in_force.end) in_force = period_at(*found, second);
        return broken_down(date::local_seconds{second.time_since_epoch() + in_force.offset},
                           date::floor<std::chrono::microseconds>(now - second));
    };
}

local_time machine_now() {
    // The clock of the machine's zone is kept while the zone is: most readings then need no
    // search of the zone database nor of its rules.
    static std::mutex guard;
    static std::string zone;
    static std::function<local_time()> clock;
    std::string current = machine_zone();
    std::lock_guard lock(guard);
    if (!clock || current != zone) {
        clock = clock_in(current);
        zone = std::move(current);
    }
    return clock();
}

local_time at_instant(std::chrono::sys_seconds instant, const std::string& zone) {
    const zone_entry& entry = entry_or_throw(zone);
    check_reach(instant);
    return broken_down(date::local_seconds{instant.time_since_epoch() + period_at(entry, instant).offset}, {});
}

std::chrono::sys_seconds instant_of(const local_time& wall, const std::string& zone) {
    using namespace std::chrono;
    const zone_entry& entry = entry_or_throw(zone);
    const date::year_month_day day{date::year{wall.year}, date::month(static_cast<unsigned>(wall.month)),
                                   date::day(static_cast<unsigned>(wall.day))};
    if (wall.year <= -32000 || wall.year >= 32000 || !day.ok()) throw std::out_of_range("no such date");
    // The reading taken as if it were UTC; the instant lies within a day of it.
    const sys_seconds as_utc = date::sys_days{day} + hours{wall.hour} + minutes{wall.minute};
    check_reach(as_utc);
    const hours reach{26};
    std::optional<zone_period> before;
    for (sys_seconds probe = as_utc - reach;;) {
        const zone_period period = period_at(entry, probe);
        const sys_seconds candidate = as_utc - period.offset;
        // Periods come in order, so the first that holds the reading holds its earlier instant.
        if (candidate >= period.begin && candidate < period.end) return candidate;
        // The clocks skip the reading when they go forward at the start of this period.
        if (before && before->end == period.begin && as_utc - before->offset >= period.begin &&
            candidate < period.begin)
            return period.begin;
        if (period.end > as_utc + reach) break;
        before = period;
        probe = period.end;
    }
    return as_utc - period_at(entry, as_utc).offset;
}

std::string machine_zone() {
    // current_zone() looks only at /etc/localtime, so $TZ comes first.
    if (const char* variable = std::getenv("TZ")) {
        auto name = zone_from_tz_variable(variable);
        if (is_zone(name)) return name;
    }
    // current_zone() resolves every link of the path to /etc/localtime's file, a dozen calls to
    // the system, and the clock tick asks every second: its answer is kept until the kernel tells
    // of a change to /etc/localtime (or /etc/timezone, which it may read instead).
    static std::mutex kept_guard;
    static name_watch zone_files({"/etc/localtime", "/etc/timezone"});
    static std::string kept_name;
    std::lock_guard lock(kept_guard);
    if (!zone_files.changed() && !kept_name.empty()) return kept_name;
    kept_name = "UTC";
    try {
        if (auto name = date::current_zone()->name(); is_zone(name)) kept_name = name;
    } catch (const std::runtime_error&) {
        // no readable /etc/localtime
    }
    return kept_name;
}

std::vector<std::string> zones_of_country(const std::string& code) {
    std::vector<std::string> zones;
    for (const auto& row : read_table("zone.tab")) {
        if (row.size() >= 3 && row[0] == code) zones.push_back(row[2]);
    }
    return zones;
}

std::vector<std::string> country_codes() {
    std::vector<std::string> codes;
    for (const auto& row : read_table("iso3166.tab")) codes.push_back(row[0]);
    return codes;
}

}  // namespace platform::tz
