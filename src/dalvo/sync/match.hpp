// Finding a pulled event in the store and putting it there. A pulled copy whose link a record
// holds is that record, whatever changed; a copy linked to no record is the record with the same
// start minute and title that holds no other copy of that calendar; anything else is new. Copies
// deleted in the cloud take their link out of the records, and a record left with no link goes.
#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "dalvo/fix_events.hpp"
#include "persk/types.hpp"

namespace dalvo {

enum class cloud_service { outlook, google };

struct pulled_event {
    persk::event_record record;
    cloud_service from;
};

// One event in one cloud calendar: a Google calendar id or an Outlook calendar name, and the
// event's id there.
struct cloud_copy {
    cloud_service service;
    std::string calendar;
    std::string event_id;
    bool operator==(const cloud_copy&) const = default;
};

// What one pull read: the events in their order, and the copies found deleted.
struct pull_result {
    std::vector<pulled_event> events;
    std::vector<cloud_copy> deleted;
};

// The copy a pulled record comes from: the one link it has.
cloud_copy copy_of(const pulled_event& event);

// The pulled record as it takes the place of `stored`: what only the user set here (alarm type,
// reminders, category) stays, and so does the repetition when the cloud copy has none; the links
// are those of both, one per calendar.
persk::event_record merged(persk::event_record pulled, const persk::event_record& stored);

// The records of one list looked up by their links and by start minute and title, so that matching
// a pulled event never scans the whole list. Only what `wanted` can ask for is indexed. The list
// must outlive the index; records added or changed after it was built are announced with `noted`.
class match_index {
public:
    match_index(const std::vector<persk::event_record>& list, const pull_result& wanted);

    // The position of the record that `pulled` replaces, or -1 when the event is new: the first
    // record holding its link, else the first holding the same event id in another calendar of the
    // service (the event moved, renamed or not), else the first record with its start minute and
    // title; each of the last two only when it holds no other copy in the pulled calendar.
    long event_already_exists(const pulled_event& pulled) const;
    // The positions of the records holding `copy`, in ascending order.
    std::vector<std::size_t> holders(const cloud_copy& copy) const;
    void noted(std::size_t position);
    // The record at `position` is to leave the list: no lookup finds it any more.
    void forget(std::size_t position);
    bool forgotten(std::size_t position) const;

private:
    // Hashes that the pull asks for, with a bitmap in front: nearly every stored record is wanted
    // by no pulled event, and one bit in the cache says so where the set would be searched.
    class wanted_hashes {
    public:
        void insert(std::size_t hash);
        bool contains(std::size_t hash) const;

    private:
        static constexpr std::size_t bitmap_size = std::size_t{1} << 16;
        std::vector<bool> bits_ = std::vector<bool>(bitmap_size);
        std::unordered_set<std::size_t> exact_;
    };

    void add(std::size_t position, bool only_wanted);

    const std::vector<persk::event_record>& list_;
    std::vector<bool> gone_;
    // Start minutes are told apart before titles, so that a record at no wanted minute is passed
    // over without reading its title.
    wanted_hashes wanted_links_, wanted_starts_, wanted_keys_;
    std::unordered_multimap<std::size_t, std::size_t> by_link_, by_key_;
};

// Puts the pulled events into `list` in their order and takes out the copies deleted in the cloud.
// True when the new-event sound is due: a new event starts after `pull_start` (wall-clock
// microseconds), or a stored record that a pulled event replaced changed beyond what the store's
// upkeep at `now` makes of it (a repeating record moved on to its next occurrence is not a change).
// Deletions are silent.
bool store_pulled(std::vector<persk::event_record>& list, pull_result pulled, long long pull_start,
                  const wall_clock& now);

}  // namespace dalvo
