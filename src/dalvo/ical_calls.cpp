// Reading and writing calendars through the iCalendar plugin, loaded at the first import or export.
#include <stdexcept>

#include "dalvo/ical_plugin.hpp"
#include "dalvo/ical_read.hpp"
#include "dalvo/ical_write.hpp"
#include "platform/plugin.hpp"

namespace dalvo::ical {

namespace {

const plugin_api::table& library() { return platform::plugin::kept<plugin_api::table>("ical"); }

}  // namespace

// The plugin reports failure by returning false and filling `error`, which becomes a read_error
// here; events are returned only on success.
std::vector<read_event> read_events(std::string_view text, const std::string& local_zone) {
    std::vector<read_event> events;
    std::string error;
    try {
        if (!library().read_events(text, local_zone, events, error)) throw read_error(error);
    } catch (const platform::plugin::load_error& failure) {
        // A plugin that cannot be loaded is reported as a read_error too, so an importing caller
        // has one kind of failure to handle.
        throw read_error(std::string("the calendar reader cannot be loaded: ") + failure.what());
    }
    return events;
}

// Unlike read_events, this lets a load_error pass through unchanged; only a failure reported by
// the plugin becomes a runtime_error.
std::string write_events(const std::vector<persk::event_record>& events) {
    std::string text, error;
    if (!library().write_events(events, text, error)) throw std::runtime_error(error);
    return text;
}

}  // namespace dalvo::ical
