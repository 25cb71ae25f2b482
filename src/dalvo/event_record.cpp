/*
 * Turns the loosely typed parts of an event into one record, and judges whether a record may enter
 * the store. new_event fills the record completely before it makes any cloud copy, because the
 * copy functions work from that record. The judging is separate: record_fault gives the first
 * reason against a record, and fit_for_store and drop_unfit_records log that reason through
 * unfit_log. Building a record does not apply record_fault, so a caller that stores records has to
 * ask for it.
 */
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

// Steps handed over directly pass through untested; a negative or overlong one is caught by
// record_fault, not here.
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
// 9,999 * 525,960 = 5,259,074,040 minutes. A step of 9,999 years just passes, and one more minute
// is refused.
constexpr long long calendar_minutes = 9'999 * minutes_per_year;

// Adds the steps up in minutes: 2 years and 1 month give 2 * 525,960 + 43,830 = 1,095,750. All
// zeros give 0 and pass, as an event that does not repeat.
std::optional<std::string> repetition_fault(const persk::repeat_steps& steps) {
    // In the order of the steps: years, months, days, hours, minutes. An index into one is an
    // index into the other.
    static const long long unit_minutes[] = {minutes_per_year, minutes_per_month, minutes_per_day, 60, 1};
    long long length = 0;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        // Tested before adding, so that a negative step cannot offset a long one and slip under
        // the limit.
        if (steps[i] < 0) return "a negative repetition step";
        length += steps[i] * unit_minutes[i];
    }
    if (length > calendar_minutes) return "a repetition step longer than the calendar";
    return std::nullopt;
}

}  // namespace

// The numbers go into the text unpadded: 29 February 2023 at 7:05 reads "2023-2-29 7:5".
std::optional<std::string> start_fault(int year, int month, int day, int hour, int minute) {
    if (is_valid_date_time(year, month, day, hour, minute)) return std::nullopt;
    return "no such date and time: " + std::to_string(year) + "-" + std::to_string(month) + "-" + std::to_string(day) +
           " " + std::to_string(hour) + ":" + std::to_string(minute);
}

// The start is judged first, so a record with both faults reports only its start.
std::optional<std::string> record_fault(const persk::event_record& record) {
    if (auto fault = start_fault(record.year, record.month, record.day, record.hour, record.minute)) return fault;
    return repetition_fault(record.repeat);
}

// The log object lives for this one statement and counts one fault, so it never adds a closing
// total.
bool fit_for_store(const persk::event_record& record, std::string_view route) {
    const std::optional<std::string> fault = record_fault(record);
    if (fault) unfit_log(route).add(*fault);
    return !fault;
}

std::size_t drop_unfit_records(std::vector<persk::event_record>& records, std::string_view route) {
    // One log for the whole list, so the limit on logged faults spans all its records; the total,
    // if due, is written when this goes out of scope on return.
    unfit_log refused(route);
    std::erase_if(records, [&](const persk::event_record& record) {
        const std::optional<std::string> fault = record_fault(record);
        if (fault) refused.add(*fault);
        return fault.has_value();
    });
    return refused.count();
}

namespace {
constexpr std::size_t faults_logged = 10;
}

// Counts every fault but writes only the first ten: 25 faults give ten lines here and a total of
// 25 from the destructor.
void unfit_log::add(const std::string& fault) {
    // The title stays out of the log, which may be sent to the maker.
    if (++count_ <= faults_logged)
        platform::log::get("dalvo")->warn("{}: an event left out of the store: {}", route_, fault);
}

// With ten faults or fewer each already has its own line, so no total is written.
unfit_log::~unfit_log() {
    if (count_ > faults_logged)
        platform::log::get("dalvo")->warn("{}: {} events in all left out of the store", route_, count_);
}

int stored_hour(const time_value& hour) {
    // Outside the 12-hour format the text holds just the number, so it is read whole, with no
    // search for "P.M.".
    if (persk::format != 12) return whole(hour);
    const std::string text = std::holds_alternative<int>(hour) ? std::to_string(std::get<int>(hour))
                                                                : std::get<std::string>(hour);
    // The first two characters carry the hour: "11 P.M." gives 11 + 12 = 23. An hour given as a
    // number has no "P.M." and stays as it is, so 19 remains 19.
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

    // Stands unless an attendee is marked as self; if several are, the last one's answer wins. The
    // loop must run before attenders is moved into the record.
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

    // Both accounts are copied under the lock, which is released before the cloud requests start,
    // so a slow request does not hold up other users of the shared state.
    auto [google, microsoft] = [] {
        std::lock_guard lock(persk::state_mutex);
        return std::pair(persk::gao, persk::mao);
    }();
    // Google first: when it fails, no Outlook copy is attempted.
    if (options.ag && !record.gc.empty() && google) {
        // Tested just before the requests, so that a bad start throws before a copy exists. A
        // record that gets no copies skips this test.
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
