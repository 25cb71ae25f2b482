// The one builder of event records, which also makes the event's copies in the cloud calendars.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "dalvo/texts.hpp"
#include "persk/types.hpp"

namespace dalvo {

// An hour or minute as a whole number or as the wizard's text ("07", "07 P.M.").
using time_value = std::variant<int, std::string>;
// A repetition choice or RRULE text, a rule as a byte string, or the steps themselves.
using repeat_value = std::variant<std::string, byte_string, persk::repeat_steps>;

struct new_event_options {
    bool ag = false;                       // make copies in the Google calendars of `gc`
    bool am = false;                       // make copies in the Outlook calendars of `mc`
    std::vector<persk::cloud_link> gc;     // Google calendar ids (bare) or links
    std::vector<std::string> mc;           // Outlook calendar names
    std::string location;                  // accepted; the record's location stays empty
    std::string org = "You.";
};

// Builds a record from the wizard's, the import's or the sync's parts. `other_info` and
// `confirmed` are accepted and not read. Throws before any cloud request when the date, time,
// repetition or attendees cannot be read; a failing cloud request ends the call with its failure,
// leaving the copies made before it in place.
persk::event_record new_event(int year, int month, int day, const time_value& hour, const time_value& minute,
                              std::string category, const repeat_value& repeat, std::string text,
                              std::string alarmtype, std::vector<bool> reminders,
                              std::vector<persk::attendee_entry> attenders, const std::string& other_info,
                              const std::string& confirmed, new_event_options options = {});

// The hour as stored: in the 12-hour format the wizard's "07 P.M." is 19 and "00 A.M." is 0.
int stored_hour(const time_value& hour);

// What keeps a record out of the store: a year outside 1 to 9999, a month, day, hour or minute
// outside its range, or a repetition step that is negative or longer than the whole calendar.
// Empty when the record may be kept. One such record would make every upkeep, ordering, pull and
// regrouping of the store fail, so every route by which records enter the store (the loader, the
// import, a pull, the wizard) asks here first.
std::optional<std::string> record_fault(const persk::event_record& record);
// The part of record_fault that looks at the start alone, for routes that must refuse a start
// before its record can be built (a start moved into another zone may leave the years 1 to 9999).
std::optional<std::string> start_fault(int year, int month, int day, int hour, int minute);
// Whether `record` may enter the store; when not, the fault is logged under `route` (what brought
// the record: "events.dat", "the import", "a pull", ...).
bool fit_for_store(const persk::event_record& record, std::string_view route);
// Takes out of `records` every record that may not enter the store, logging each under `route`;
// the others keep their order. Returns how many were taken out.
std::size_t drop_unfit_records(std::vector<persk::event_record>& records, std::string_view route);

// Logs, under `route`, the faults of what was left out of the store. A file full of them logs the
// first few, and at the end how many there were in all.
class unfit_log {
public:
    explicit unfit_log(std::string_view route) : route_(route) {}
    unfit_log(const unfit_log&) = delete;
    unfit_log& operator=(const unfit_log&) = delete;
    ~unfit_log();
    void add(const std::string& fault);
    std::size_t count() const { return count_; }

private:
    std::string route_;
    std::size_t count_ = 0;
};

}  // namespace dalvo
