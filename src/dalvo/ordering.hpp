// Ordering the event store and taking out exact duplicates; the category list for the wizard.
#pragma once

#include <cstddef>
#include <string>
#include <tuple>
#include <vector>

#include "persk/types.hpp"

namespace dalvo {

// Both take `persk::events_mutex` for their pass: no caller may hold it.
// Orders `persk::events` by start, keeping the order of records with the same start.
// A record whose fields are no date and time makes it throw before anything changes.
void sort_events();
// Drops exact duplicates (the first stays) and orders the rest by start, then title.
void cleanup();

// The same two over any list; the caller owns it.
void sort_events_in(std::vector<persk::event_record>& list);
void cleanup_in(std::vector<persk::event_record>& list);

// Entry `n` of every entry of `l`, in order.
template <std::size_t n = 0, class entry>
auto slice(const std::vector<entry>& l) {
    std::vector<std::decay_t<decltype(std::get<n>(l.front()))>> result;
    result.reserve(l.size());
    for (const entry& item : l) result.push_back(std::get<n>(item));
    return result;
}

// A copy of `persk::categories` that the caller may change.
std::vector<std::string> get_cat();

}  // namespace dalvo
