#include "platform/timezones.hpp"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>

#include <date/tz.h>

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

local_time broken_down(date::local_time<std::chrono::system_clock::duration> local) {
    using namespace std::chrono;
    auto day = date::floor<date::days>(local);
    date::year_month_day ymd{day};
    date::hh_mm_ss<microseconds> time{date::floor<microseconds>(local - day)};
    local_time out;
    out.year = static_cast<int>(ymd.year());
    out.month = static_cast<int>(static_cast<unsigned>(ymd.month()));
    out.day = static_cast<int>(static_cast<unsigned>(ymd.day()));
    out.hour = static_cast<int>(time.hours().count());
    out.minute = static_cast<int>(time.minutes().count());
    out.second = static_cast<int>(time.seconds().count());
    out.microsecond = static_cast<int>(time.subseconds().count());
    out.weekday = static_cast<int>(date::weekday{day}.iso_encoding()) - 1;
    return out;
}

local_time reading(const date::time_zone* zone) {
    return broken_down(date::make_zoned(zone, std::chrono::system_clock::now()).get_local_time());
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

local_time now_in(const std::string& zone) {
    const auto* found = find_zone(zone);
    if (!found) throw unknown_zone("unknown time zone: " + zone);
    return reading(found);
}

std::function<local_time()> clock_in(const std::string& zone) {
    const auto* found = find_zone(zone);
    if (!found) {
        return [message = "unknown time zone: " + zone]() -> local_time { throw unknown_zone(message); };
    }
    // The zone's offset is kept while it holds, so most readings need no search of its rules.
    // The period is compared in whole seconds: an open-ended period (UTC) ends at the largest
    // count of seconds, which no finer unit can hold.
    return [found, in_force = date::sys_info{}]() mutable {
        const auto now = std::chrono::system_clock::now();
        const auto second = date::floor<std::chrono::seconds>(now);
        if (second < in_force.begin || second >= in_force.end) in_force = found->get_info(now);
        return broken_down(date::local_time<std::chrono::system_clock::duration>{now.time_since_epoch() +
                                                                                  in_force.offset});
    };
}

local_time machine_now() { return now_in(machine_zone()); }

local_time at_instant(std::chrono::sys_seconds instant, const std::string& zone) {
    const auto* found = find_zone(zone);
    if (!found) throw unknown_zone("unknown time zone: " + zone);
    return broken_down(date::make_zoned(found, instant).get_local_time());
}

std::chrono::sys_seconds instant_of(const local_time& wall, const std::string& zone) {
    using namespace std::chrono;
    const auto* found = find_zone(zone);
    if (!found) throw unknown_zone("unknown time zone: " + zone);
    const date::local_seconds local = date::local_days{date::year{wall.year} / wall.month / wall.day} +
                                      hours{wall.hour} + minutes{wall.minute};
    return found->to_sys(local, date::choose::earliest);
}

std::string machine_zone() {
    // current_zone() looks only at /etc/localtime, so $TZ comes first.
    if (const char* variable = std::getenv("TZ")) {
        auto name = zone_from_tz_variable(variable);
        if (is_zone(name)) return name;
    }
    try {
        auto name = date::current_zone()->name();
        if (is_zone(name)) return name;
    } catch (const std::runtime_error&) {
        // no readable /etc/localtime
    }
    return "UTC";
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
