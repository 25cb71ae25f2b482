/*
 * Turns event records into the group names and row texts of the Events screen, and finds a record
 * again from the text of its row. Filling and lookup both go through group_of and row_text, so a
 * change to either keeps them in step. Only find_stored touches the shared store and takes its
 * lock; the other functions work on the records they are handed.
 */
#include "program/events_rows.hpp"

#include <mutex>
#include <unordered_set>

#include "dalvo/repetition.hpp"
#include "dalvo/texts.hpp"
#include "persk/persk.hpp"

namespace program::events_rows {

// Returns a reference into the record, so it must not outlive it. An unknown or empty view counts
// as the date view.
const std::string& group_of(const persk::event_record& record, const std::string& view) {
    return view == category_view ? record.category : record.datestr;
}

std::string row_text(const persk::event_record& record, const std::string& view) {
    std::string row = dalvo::format_time(record.hour, record.minute, 0, false) + "; " + record.text + "; " +
                      dalvo::text_repeat(record.repeat);
    // Records of one category can fall on different days, so the date goes in front.
    if (view == category_view) return record.datestr + ", at " + row;
    return row;
}

std::vector<std::string> groups(const std::vector<persk::event_record>& records, const std::string& view) {
    std::vector<std::string> found;
    // The set only spots repeats; the vector keeps the order.
    std::unordered_set<std::string> seen;
    for (const persk::event_record& record : records) {
        const std::string& group = group_of(record, view);
        if (seen.insert(group).second) found.push_back(group);
    }
    return found;
}

std::vector<std::string> rows_of_group(const std::vector<persk::event_record>& records, const std::string& view,
                                       const std::string& group) {
    std::vector<std::string> rows;
    for (const persk::event_record& record : records) {
        if (group_of(record, view) == group) rows.push_back(row_text(record, view));
    }
    return rows;
}

bool shows_as(const persk::event_record& record, const std::string& view, const std::string& group,
              const std::string& row) {
    return group_of(record, view) == group && row_text(record, view) == row;
}

std::optional<std::size_t> find_row(const std::vector<persk::event_record>& records, const std::string& view,
                                    const std::string& group, const std::string& row) {
    // Two records with the same group and row text can't be told apart: the earlier one is
    // returned.
    for (std::size_t at = 0; at < records.size(); ++at) {
        if (shows_as(records[at], view, group, row)) return at;
    }
    return std::nullopt;
}

std::optional<persk::event_record> find_stored(const std::string& view, const std::string& group,
                                               const std::string& row) {
    std::lock_guard lock(persk::events_mutex);
    // Returns a copy, made while the lock is held.
    if (auto at = find_row(persk::events, view, group, row)) return persk::events[*at];
    return std::nullopt;
}

}  // namespace program::events_rows
