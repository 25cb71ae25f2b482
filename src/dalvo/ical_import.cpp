#include "dalvo/ical_import.hpp"

#include <fstream>
#include <iterator>
#include <mutex>

#include "dalvo/event_record.hpp"
#include "persk/persk.hpp"

namespace dalvo::ical {

std::string read_calendar_file(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw read_error("the file cannot be opened");
    std::string bytes;
    char chunk[1 << 16];
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
        bytes.append(chunk, static_cast<std::size_t>(in.gcount()));
        if (bytes.size() > largest_import) throw read_error("the file is too large to be a calendar we import");
    }
    if (in.bad()) throw read_error("the file cannot be read");
    return bytes;
}

std::vector<persk::event_record> records_of(const std::vector<read_event>& events) {
    std::vector<persk::event_record> records;
    records.reserve(events.size());
    unfit_log refused("the import");
    for (const read_event& e : events) {
        // A start moved from its zone to ours may leave the calendar's years; it has no record.
        if (const std::optional<std::string> fault = start_fault(e.year, e.month, e.day, e.hour, e.minute)) {
            refused.add(*fault);
            continue;
        }
        new_event_options options;
        options.location = e.location;
        records.push_back(new_event(e.year, e.month, e.day, e.hour, e.minute, "imported calendar", persk::tlist[0],
                                    e.description.value_or(e.summary.value_or("")), "None.",
                                    std::vector<bool>(4, false), e.attendees, "", "attending", options));
    }
    return records;
}

std::vector<persk::event_record> import_records(const std::filesystem::path& file) {
    return records_of(read_events(read_calendar_file(file)));
}

void append_to_store(std::vector<persk::event_record> records) {
    drop_unfit_records(records, "the import");
    std::lock_guard lock(persk::events_mutex);
    persk::events.insert(persk::events.end(), std::make_move_iterator(records.begin()),
                         std::make_move_iterator(records.end()));
}

}  // namespace dalvo::ical
