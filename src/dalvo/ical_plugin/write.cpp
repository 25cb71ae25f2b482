// Writing calendars with libical, inside the iCalendar plugin.
#include "dalvo/ical_write.hpp"

#include <cstdio>
#include <memory>
#include <random>
#include <stdexcept>

#include <libical/ical.h>

#include "dalvo/ical_utf8.hpp"
#include "persk/persk.hpp"

namespace dalvo::ical {

namespace {

struct component_free {
    void operator()(icalcomponent* c) const { icalcomponent_free(c); }
};
using component_ptr = std::unique_ptr<icalcomponent, component_free>;

// A fresh identifier per written event: records carry none of their own.
class uid_maker {
public:
    uid_maker() : bits_(std::random_device{}()) {}
    std::string next() {
        char text[48];
        std::snprintf(text, sizeof text, "%016llx%016llx", static_cast<unsigned long long>(bits_()),
                      static_cast<unsigned long long>(bits_()));
        return std::string(text) + "@merivane";
    }

private:
    std::mt19937_64 bits_;
};

// The start without a zone (seconds 0), a floating time that reads back unchanged. libical's
// own date-time setter writes every year after 3000 as zeros, while the text form holds the years
// 1 to 9999 the store keeps: the value is made from its text.
icalproperty* start_of(const persk::event_record& r) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d%02d%02dT%02d%02d00", r.year, r.month, r.day, r.hour, r.minute);
    icalvalue* value = icalvalue_new_from_string(ICAL_DATETIME_VALUE, text);
    if (!value) throw std::runtime_error(std::string("an event's start cannot be written: ") + text);
    icalproperty* start = icalproperty_new(ICAL_DTSTART_PROPERTY);
    icalproperty_set_value(start, value);
    return start;
}

icalcomponent* event_of(const persk::event_record& r, const icaltimetype& stamp, uid_maker& uids) {
    const std::string title = valid_utf8(r.text);
    icalproperty* start = start_of(r);  // first: it may throw, before anything needs freeing
    icalcomponent* event = icalcomponent_new(ICAL_VEVENT_COMPONENT);
    icalcomponent_add_property(event, icalproperty_new_uid(uids.next().c_str()));
    icalcomponent_add_property(event, icalproperty_new_dtstamp(stamp));
    icalcomponent_add_property(event, start);
    icalcomponent_add_property(event, icalproperty_new_summary(title.c_str()));
    icalcomponent_add_property(event, icalproperty_new_description(title.c_str()));
    for (const persk::attendee_entry& attendee : r.attenders) {
        const std::string address = "mailto:" + valid_utf8(attendee.email);
        icalcomponent_add_property(event, icalproperty_new_attendee(address.c_str()));
    }
    return event;
}

}  // namespace

std::string write_events(const std::vector<persk::event_record>& events) {
    icalerror_set_errors_are_fatal(0);
    const std::string product = "-//Tolbrek//Merivane " + persk::version + "//EN";
    component_ptr calendar(icalcomponent_new(ICAL_VCALENDAR_COMPONENT));
    icalcomponent_add_property(calendar.get(), icalproperty_new_version("2.0"));
    icalcomponent_add_property(calendar.get(), icalproperty_new_prodid(product.c_str()));
    const icaltimetype stamp = icaltime_current_time_with_zone(icaltimezone_get_utc_timezone());
    uid_maker uids;
    for (const persk::event_record& record : events)
        icalcomponent_add_component(calendar.get(), event_of(record, stamp, uids));
    char* text = icalcomponent_as_ical_string_r(calendar.get());
    if (!text) throw std::runtime_error("libical gave no calendar text");
    std::string out(text);
    icalmemory_free_buffer(text);
    return out;
}

}  // namespace dalvo::ical
