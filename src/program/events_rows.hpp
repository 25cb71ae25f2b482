// The rows of the Events screen. Records carry no identifier: a row of the events list is tied to
// its record only by its text, so every lookup builds the row text again the same way.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "persk/types.hpp"

namespace program::events_rows {

inline const std::string date_view = "Date View.";
inline const std::string category_view = "Category View.";

// The group a record belongs to in `view`: its category in the category view, else its date text.
const std::string& group_of(const persk::event_record& record, const std::string& view);

// The events-list row of a record: "09:05; Dentist; Never." in the date view, with the date text
// and ", at " in front in the category view.
std::string row_text(const persk::event_record& record, const std::string& view);

// The groups of `view`, each once, in the order of their first record.
std::vector<std::string> groups(const std::vector<persk::event_record>& records, const std::string& view);

// The rows of the records of one group, in store order.
std::vector<std::string> rows_of_group(const std::vector<persk::event_record>& records, const std::string& view,
                                       const std::string& group);

// Whether `record` is in `group` and shows as `row`.
bool shows_as(const persk::event_record& record, const std::string& view, const std::string& group,
              const std::string& row);

// The position of the first record of `group` that shows as `row`.
std::optional<std::size_t> find_row(const std::vector<persk::event_record>& records, const std::string& view,
                                    const std::string& group, const std::string& row);

// The first record of the shared store that shows as `row` in `group`, read under the events lock.
std::optional<persk::event_record> find_stored(const std::string& view, const std::string& group,
                                               const std::string& row);

}  // namespace program::events_rows
