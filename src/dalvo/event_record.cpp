#include "dalvo/event_record.hpp"

#include "dalvo/cloud_copies.hpp"
#include "dalvo/dates.hpp"
#include "dalvo/repetition.hpp"
#include "dalvo/whole_number.hpp"
#include "persk/persk.hpp"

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

}  // namespace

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
