#include "dalvo/sync/series_end.hpp"

#include <optional>

#include "dalvo/repeating_series.hpp"
#include "dalvo/sync/pulled_records.hpp"
#include "platform/log.hpp"

namespace dalvo {

namespace {

// The item's series with its start on its own clock: the `timeZone` of its start (Google names the
// zone of every series), else the offset's instant on the local clock.
std::optional<repeating_series> google_series(const nlohmann::json& item, const std::string& local_zone) {
    if (!item.contains("recurrence") || !item["recurrence"].is_array() || item["recurrence"].empty())
        return std::nullopt;
    repeating_series series;
    for (const nlohmann::json& line : item["recurrence"]) {
        if (!line.is_string()) return std::nullopt;
        series.lines.push_back(line.get<std::string>());
    }
    const nlohmann::json& start = item.at("start");
    const bool timed = start.contains("dateTime");
    const google_time at = read_google_time(start.at(timed ? "dateTime" : "date").get<std::string>());
    series.all_day = at.all_day;
    series.zone = local_zone;
    if (!at.all_day && start.contains("timeZone") && start["timeZone"].is_string() &&
        platform::tz::is_zone(start["timeZone"].get<std::string>()))
        series.zone = start["timeZone"].get<std::string>();
    series.start = as_local(at.wall);
    if (const auto instant = offset_instant(at)) series.start = platform::tz::at_instant(*instant, series.zone);
    return series;
}

bool over(const repeating_series& series, std::chrono::sys_seconds now) {
    try {
        return !has_occurrence_from(series, now);
    } catch (const std::exception& failure) {
        // Unknown ground: the series stays as the store has always kept it.
        platform::log::get("sync")->debug("pull: a series whose end cannot be told: {}", failure.what());
        return false;
    }
}

}  // namespace

bool google_series_over(const nlohmann::json& item, const std::string& local_zone, std::chrono::sys_seconds now) {
    std::optional<repeating_series> series;
    try {
        series = google_series(item, local_zone);
    } catch (const std::exception&) {
        return false;  // the record's own reading says what is wrong with the start
    }
    return series && over(*series, now);
}

bool outlook_series_over(const cloud::outlook_event& event, std::chrono::sys_seconds now) {
    return event.recurrence && event.recurrence->series && over(*event.recurrence->series, now);
}

}  // namespace dalvo
