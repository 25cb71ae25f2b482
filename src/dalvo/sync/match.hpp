// Finding a pulled event in the store and putting it there: the same record, else the record with
// the same start minute and title, is replaced; anything else is new.
#pragma once

#include <cstddef>
#include <unordered_map>
#include <utility>
#include <vector>

#include "persk/types.hpp"

namespace dalvo {

enum class cloud_service { outlook, google };

struct pulled_event {
    persk::event_record record;
    cloud_service from;
};

// The pulled record as it takes the place of `stored`: what only the store knows (alarm type,
// reminders) and the links to the other service's copies stay as they were.
persk::event_record merged(const persk::event_record& pulled, const persk::event_record& stored, cloud_service from);

// The records of one list looked up by start minute and title, so that matching a pulled event
// never scans the whole list. The list must outlive the index; records added after it was built
// are announced with `appended`.
class match_index {
public:
    explicit match_index(const std::vector<persk::event_record>& list);

    // The position of the record that `pulled` replaces: the first that the pull would leave as
    // it is, else the first with the same start minute and title; -1 when the event is new.
    long event_already_exists(const persk::event_record& pulled, cloud_service from) const;
    void appended(std::size_t position);

private:
    // Positions in ascending order within each key.
    std::vector<std::pair<std::size_t, std::size_t>> sorted_;
    std::unordered_multimap<std::size_t, std::size_t> added_;
    const std::vector<persk::event_record>& list_;
};

// Puts the pulled events into `list` in their order. True when the new-event sound is due: a new
// event starts after `pull_start` (wall-clock microseconds), or a stored record ends this pull
// different from what it was before it.
bool store_pulled(std::vector<persk::event_record>& list, std::vector<pulled_event> pulled, long long pull_start);

}  // namespace dalvo
