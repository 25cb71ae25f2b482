// The iCalendar plugin's entry: its reading, writing and recurrence iterator with every failure
// turned into text.
#include <exception>

#include "dalvo/ical_plugin.hpp"
#include "dalvo/ical_plugin/series.hpp"
#include "dalvo/ical_write.hpp"

namespace {

namespace ical = dalvo::ical;

// Failure is told by the returned bool alone: on success `error` keeps whatever it held before.
template <class work>
bool without_throwing(std::string& error, work&& step) {
    try {
        step();
        return true;
    } catch (const std::exception& failure) {
        error = failure.what();
        return false;
    }
}

bool read_events(std::string_view text, const std::string& local_zone, std::vector<ical::read_event>& events,
                 std::string& error) {
    // The assignment runs only once the reader has returned, so a failed read leaves `events` as
    // the caller passed it.
    return without_throwing(error, [&] { events = ical::read_events(text, local_zone); });
}

bool write_events(const std::vector<persk::event_record>& events, std::string& text, std::string& error) {
    return without_throwing(error, [&] { text = ical::write_events(events); });
}

bool has_occurrence_from(const dalvo::repeating_series& series, std::chrono::sys_seconds now, bool& found,
                         std::string& error) {
    return without_throwing(error, [&] { found = dalvo::series_has_occurrence_from(series, now); });
}

// Filled by position, so the order must follow the fields of `table`. Static storage keeps the
// address handed out below valid while the plugin stays loaded.
const ical::plugin_api::table operations{read_events, write_events, has_occurrence_from};

}  // namespace

// C linkage keeps the name unmangled for lookup by name; the caller must cast the result back to
// `const table*`.
extern "C" __attribute__((visibility("default"))) const void* merivane_ical_entry() { return &operations; }
