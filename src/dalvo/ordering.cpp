/*
 * Sorts event records and removes duplicates by working on their places in the list and moving the
 * records only at the end. Start keys for the whole list are computed first, so a record with an
 * impossible date throws while the list is still untouched. `reorder` then applies the chosen
 * places in one pass. The `_in` functions do the work without locking; `sort_events` and `cleanup`
 * run them on the shared store under its mutex.
 */
#include "dalvo/ordering.hpp"

#include <algorithm>
#include <functional>
#include <mutex>
#include <numeric>
#include <string_view>
#include <unordered_map>

#include "dalvo/dates.hpp"
#include "persk/persk.hpp"

namespace dalvo {

namespace {

// The check must precede the conversion: its exception is what stops a sort or cleanup before any
// record moves.
long long start_key(const persk::event_record& r) {
    check_date_time(r.year, r.month, r.day, r.hour, r.minute);
    return wall_microseconds(r.year, r.month, r.day, r.hour, r.minute);
}

std::vector<long long> start_keys(const std::vector<persk::event_record>& list) {
    std::vector<long long> keys;
    keys.reserve(list.size());
    for (const persk::event_record& record : list) keys.push_back(start_key(record));
    return keys;
}

// The running seed enters each step, so the order of calls matters and equal records must be mixed
// in the same order. Unsigned overflow simply wraps.
void mix(std::size_t& seed, std::size_t value) { seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); }

// A hash over every field, so that only records that may be equal are compared whole.
std::size_t record_hash(const persk::event_record& r) {
    // Equal records must get equal hashes, or `cleanup_in` would miss a duplicate. A field left
    // out here costs only extra comparisons, whereas mixing in something that `==` ignores would
    // break the rule.
    std::hash<std::string> text;
    std::size_t seed = 0;
    for (int field : {r.year, r.month, r.day, r.hour, r.minute}) mix(seed, std::hash<int>{}(field));
    for (const std::string* field : {&r.category, &r.alarmtype, &r.confirmed, &r.location, &r.datestr, &r.org, &r.text})
        mix(seed, text(*field));
    mix(seed, std::hash<std::vector<bool>>{}(r.reminders));
    for (const persk::attendee_entry& a : r.attenders) {
        mix(seed, text(a.email));
        mix(seed, text(a.responseStatus));
        // An absent `self` mixes 0 and a present one 1 plus its value, so absent and false differ.
        mix(seed, a.self ? 1u + *a.self : 0u);
    }
    for (int step : r.repeat) mix(seed, std::hash<int>{}(step));
    for (const std::string& id : r.google_id) mix(seed, text(id));
    for (const auto* links : {&r.microsoft_id, &r.gc}) {
        // The count marks where one list of links ends, so a link in `microsoft_id` does not mix
        // the same as that link in `gc`.
        mix(seed, links->size());
        for (const persk::cloud_link& link : *links) {
            mix(seed, text(link.calendar));
            mix(seed, link.event_id ? text(*link.event_id) : 0u);
        }
    }
    for (const std::string& name : r.mc) mix(seed, text(name));
    return seed;
}

// Puts the records at `positions` first, in that order, and drops the rest. The records are
// moved in place along the cycles of the permutation, never copied.
void reorder(std::vector<persk::event_record>& list, std::vector<std::size_t> positions) {
    // The places must be distinct and inside the list. Appending the dropped ones makes a full
    // permutation: keeping {2, 0} of four records gives {2, 0, 1, 3}.
    const std::size_t kept = positions.size();
    std::vector<bool> placed(list.size(), false);
    for (std::size_t position : positions) placed[position] = true;
    for (std::size_t i = 0; i < list.size(); ++i)
        if (!placed[i]) positions.push_back(i);
    // From here on `placed` marks slots that already hold their final record.
    std::fill(placed.begin(), placed.end(), false);
    for (std::size_t start = 0; start < positions.size(); ++start) {
        if (placed[start] || positions[start] == start) continue;
        // Lifting one record out opens a gap that the cycle fills. With {2, 0, 1, 3}, slot 0 takes
        // record 2, slot 2 takes record 1, and slot 1 takes the held record 0.
        persk::event_record held = std::move(list[start]);
        std::size_t to = start;
        while (true) {
            placed[to] = true;
            const std::size_t from = positions[to];
            if (from == start) {
                list[to] = std::move(held);
                break;
            }
            list[to] = std::move(list[from]);
            to = from;
        }
    }
    // The dropped records now stand behind the kept ones, so this only cuts off the tail.
    list.resize(kept);
}

}  // namespace

void sort_events_in(std::vector<persk::event_record>& list) {
    // Keys are indexed by the original places, so the list must stay still until the sorting is
    // over.
    const std::vector<long long> keys = start_keys(list);
    std::vector<std::size_t> positions(list.size());
    std::iota(positions.begin(), positions.end(), 0);
    std::stable_sort(positions.begin(), positions.end(),
                     [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
    reorder(list, positions);
}

void cleanup_in(std::vector<persk::event_record>& list) {
    const std::vector<long long> keys = start_keys(list);

    // Maps a hash to the places of the records kept so far. Different records may share a hash, so
    // a match is confirmed with a full comparison.
    std::unordered_multimap<std::size_t, std::size_t> taken;
    taken.reserve(list.size());
    // Triples of start, title and the record's place; titles compare by code point, which is
    // the byte order of UTF-8.
    std::vector<std::tuple<long long, std::string_view, std::size_t>> triples;
    triples.reserve(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        const std::size_t hash = record_hash(list[i]);
        auto [first, last] = taken.equal_range(hash);
        bool duplicate = std::any_of(first, last, [&](const auto& entry) { return list[entry.second] == list[i]; });
        if (duplicate) continue;
        taken.emplace(hash, i);
        // The title is a view into the record, so the triples may be sorted only while the records
        // have not moved.
        triples.emplace_back(keys[i], list[i].text, i);
    }
    // Records with the same start and title that differ elsewhere keep their order in the list.
    std::stable_sort(triples.begin(), triples.end(), [](const auto& a, const auto& b) {
        if (std::get<0>(a) != std::get<0>(b)) return std::get<0>(a) < std::get<0>(b);
        return std::get<1>(a) < std::get<1>(b);
    });
    // `slice<2>` copies the places out before `reorder` starts moving records, after which the
    // title views are no longer read.
    reorder(list, slice<2>(triples));
}

void sort_events() {
    std::lock_guard lock(persk::events_mutex);
    sort_events_in(persk::events);
}

void cleanup() {
    // Held for the whole pass, because records are missing from their slots while `reorder` runs.
    std::lock_guard lock(persk::events_mutex);
    cleanup_in(persk::events);
}

std::vector<std::string> get_cat() {
    // The categories are guarded by `state_mutex`, not by the mutex of the events; the copy is
    // complete before the lock is released.
    std::lock_guard lock(persk::state_mutex);
    return std::vector<std::string>(persk::categories.begin(), persk::categories.end());
}

}  // namespace dalvo
