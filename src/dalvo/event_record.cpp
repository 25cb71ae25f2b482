#include "dalvo/event_record.hpp"

#include <algorithm>

#include "dalvo/cloud_copies.hpp"
#include "dalvo/dates.hpp"
#include "dalvo/repetition.hpp"
#include "dalvo/whole_number.hpp"
#include "persk/persk.hpp"
#include "platform/log.hpp"

namespace dalvo {

namespace {

int whole(const time_value& value) {
    if (auto number = std::get_if<int>(&value)) return *number;
    return parse_whole(std::get<std::string>(value));
}

persk::repeat_steps steps_of(const repeat_value& repeat) {
    if (auto text = std::get_if<std::string>(&repeat)) return get_repeat(*text);
    if (auto bytes = std::get_if<byte_string>(&repeat)) return get_repeat(*bytes);
    return std::get<persk::repeat_steps>(repeat);
}

// Minutes in a year, a month and a day of the calendar on average; close enough to tell a step
// that no date of the years 1 to 9999 can take twice.
constexpr long long minutes_per_year = 525'960;
constexpr long long minutes_per_month = minutes_per_year / 12;
constexpr long long minutes_per_day = 1'440;
constexpr long long calendar_minutes = 9'999 * minutes_per_year;

std::optional<std::string> repetition_fault(const persk::repeat_steps& steps) {
    static const long long unit_minutes[] = {minutes_per_year, minutes_per_month, minutes_per_day, 60, 1};
    long long length = 0;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        if (steps[i] < 0) return "a negative repetition step";
        length += steps[i] * unit_minutes[i];
    }
    if (length > calendar_minutes) return "a repetition step longer than the calendar";
    return std::nullopt;
}

}  // namespace

std::optional<std::string> record_fault(const persk::event_record& record) {
    if (!is_valid_date_time(record.year, record.month, record.day, record.hour, record.minute))
        return "no such date and time: " + std::to_string(record.year) + "-" + std::to_string(record.month) + "-" +
               std::to_string(record.day) + " " + std::to_string(record.hour) + ":" + std::to_string(record.minute);
    return repetition_fault(record.repeat);
}

bool fit_for_store(const persk::event_record& record, std::string_view route) {
    const std::optional<std::string> fault = record_fault(record);
    // The title stays out of the log, which may be sent to the maker.
    if (fault) platform::log::get("dalvo")->warn("{}: an event left out of the store: {}", route, *fault);
    return !fault;
}

std::size_t drop_unfit_records(std::vector<persk::event_record>& records, std::string_view route) {
    // A file full of them logs the first few and how many there were.
    constexpr std::size_t logged = 10;
    std::size_t dropped = 0;
    std::erase_if(records, [&](const persk::event_record& record) {
        if (!record_fault(record)) return false;
        if (++dropped <= logged) fit_for_store(record, route);
        return true;
    });
    if (dropped > logged)
        platform::log::get("dalvo")->warn("{}: {} events in all left out of the store", route, dropped);
    return dropped;
}

int stored_hour(const time_value& hour) {
    if (persk::format != 12) return whole(hour);
    const std::string text = std::holds_alternative<int>(hour) ? std::to_string(std::get<int>(hour))
                                                                : std::get<std::string>(hour);
    const int first_two = parse_whole(text.substr(0, 2));
    return text.find("P.M.") != std::string::npos ? first_two + 12 : first_two;
}

persk::event_record new_event(int year, int month, int day, const time_value& hour, const time_value& minute,
                              std::string category, const repeat_value& repeat, std::string text,
                              std::string alarmtype, std::vector<bool> reminders,
                              std::vector<persk::attendee_entry> attenders, const std::string& /*other_info*/,
                              const std::string& /*confirmed*/, new_event_options options) {
    persk::event_record record;
    record.hour = stored_hour(hour);
    record.year = year;
    record.month = month;
    record.day = day;
    record.minute = whole(minute);
    record.category = std::move(category);
    record.alarmtype = std::move(alarmtype);
    record.reminders = std::move(reminders);

    record.confirmed = "attending";
    for (const persk::attendee_entry& attendee : attenders)
        if (attendee.self == true) record.confirmed = attendee.responseStatus;
    record.attenders = std::move(attenders);
    record.location = "";

    record.datestr = date_text(year, month, day);
    record.org = std::move(options.org);
    record.repeat = steps_of(repeat);
    record.text = std::move(text);
    record.google_id = {};
    record.microsoft_id = {};
    record.gc = std::move(options.gc);
    record.mc = std::move(options.mc);

    auto [google, microsoft] = [] {
        std::lock_guard lock(persk::state_mutex);
        return std::pair(persk::gao, persk::mao);
    }();
    // Google first: when it fails, no Outlook copy is attempted.
    if (options.ag && !record.gc.empty() && google) {
        check_date_time(record.year, record.month, record.day, record.hour, record.minute);
        make_google_copies(record, *google);
    }
    if (options.am && !record.mc.empty() && microsoft) {
        check_date_time(record.year, record.month, record.day, record.hour, record.minute);
        make_outlook_copies(record, *microsoft);
    }
    return record;
}

}  // namespace dalvo
