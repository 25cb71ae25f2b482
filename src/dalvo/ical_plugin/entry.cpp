// The iCalendar plugin's entry: its reading and writing with every failure turned into text.
#include <exception>

#include "dalvo/ical_plugin.hpp"
#include "dalvo/ical_write.hpp"

namespace {

namespace ical = dalvo::ical;

bool read_events(std::string_view text, std::vector<ical::read_event>& events, std::string& error) {
    try {
        events = ical::read_events(text);
        return true;
    } catch (const std::exception& failure) {
        error = failure.what();
        return false;
    }
}

bool write_events(const std::vector<persk::event_record>& events, std::string& text, std::string& error) {
    try {
        text = ical::write_events(events);
        return true;
    } catch (const std::exception& failure) {
        error = failure.what();
        return false;
    }
}

const ical::plugin_api::table operations{read_events, write_events};

}  // namespace

extern "C" __attribute__((visibility("default"))) const void* merivane_ical_entry() { return &operations; }
