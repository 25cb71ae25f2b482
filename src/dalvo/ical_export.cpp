/*
 * Exports events by turning them into calendar text, reading that text back as a test, and only
 * then replacing the file. A snapshot of the store is copied under its lock, so the slower writing
 * and checking can work on the copy without holding it.
 */
#include "dalvo/ical_export.hpp"

#include <mutex>
#include <stdexcept>

#include "dalvo/ical_read.hpp"
#include "dalvo/ical_write.hpp"
#include "persk/persk.hpp"
#include "platform/paths.hpp"

namespace dalvo::ical {

std::filesystem::path export_events(const std::filesystem::path& folder, const std::vector<persk::event_record>& events) {
    const std::filesystem::path file = folder / export_name;
    const std::string text = write_events(events);
    // Must come before the file is written: a throw here leaves an earlier export untouched.
    check_written(text, events);
    platform::paths::write_file_atomically(file, text);
    return file;
}

void check_written(const std::string& text, const std::vector<persk::event_record>& events) {
    // Floating starts read back as written, whatever the zone.
    const std::vector<read_event> back = read_events(text, "UTC");
    // Tested first, since the loop below pairs events by position and would otherwise run past the
    // end of a shorter list.
    if (back.size() != events.size())
        throw std::runtime_error("the written calendar reads back with " + std::to_string(back.size()) + " of " +
                                 std::to_string(events.size()) + " events");
    for (std::size_t i = 0; i < events.size(); ++i) {
        const persk::event_record& r = events[i];
        const read_event& e = back[i];
        // Only the starts are compared; a changed text, repetition or attendee goes unnoticed.
        if (e.year != r.year || e.month != r.month || e.day != r.day || e.hour != r.hour || e.minute != r.minute)
            throw std::runtime_error("the written calendar reads back with another start for event " +
                                     std::to_string(i + 1));
    }
}

std::vector<persk::event_record> store_snapshot() {
    std::lock_guard lock(persk::events_mutex);
    return persk::events;
}

}  // namespace dalvo::ical
