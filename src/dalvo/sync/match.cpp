#include "dalvo/sync/match.hpp"

#include <algorithm>
#include <functional>
#include <string>

#include "dalvo/dates.hpp"

namespace dalvo {

namespace {

void mix(std::size_t& seed, std::size_t value) { seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); }

std::size_t key_hash(const persk::event_record& r) {
    std::size_t seed = std::hash<std::string>{}(r.text);
    for (int field : {r.year, r.month, r.day, r.minute, r.hour}) mix(seed, std::hash<int>{}(field));
    return seed;
}

bool same_key(const persk::event_record& a, const persk::event_record& b) {
    return a.year == b.year && a.month == b.month && a.day == b.day && a.minute == b.minute && a.hour == b.hour &&
           a.text == b.text;
}

}  // namespace

persk::event_record merged(const persk::event_record& pulled, const persk::event_record& stored, cloud_service from) {
    persk::event_record next = pulled;
    next.alarmtype = stored.alarmtype;
    next.reminders = stored.reminders;
    if (from == cloud_service::google) {
        next.microsoft_id = stored.microsoft_id;
        next.mc = stored.mc;
    } else {
        next.gc = stored.gc;
    }
    return next;
}

match_index::match_index(const std::vector<persk::event_record>& list) : list_(list) {
    sorted_.reserve(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) sorted_.emplace_back(key_hash(list[i]), i);
    std::sort(sorted_.begin(), sorted_.end());
}

long match_index::event_already_exists(const persk::event_record& pulled, cloud_service from) const {
    const std::size_t hash = key_hash(pulled);
    std::vector<std::size_t> candidates;
    auto first = std::lower_bound(sorted_.begin(), sorted_.end(), std::pair(hash, std::size_t{0}));
    for (; first != sorted_.end() && first->first == hash; ++first) candidates.push_back(first->second);
    auto [from_added, to_added] = added_.equal_range(hash);
    const std::size_t older = candidates.size();
    for (; from_added != to_added; ++from_added) candidates.push_back(from_added->second);
    std::sort(candidates.begin() + static_cast<long>(older), candidates.end());

    long same_start_and_title = -1;
    for (std::size_t position : candidates) {
        const persk::event_record& stored = list_[position];
        if (!same_key(stored, pulled)) continue;
        if (merged(pulled, stored, from) == stored) return static_cast<long>(position);
        if (same_start_and_title < 0) same_start_and_title = static_cast<long>(position);
    }
    return same_start_and_title;
}

void match_index::appended(std::size_t position) { added_.emplace(key_hash(list_[position]), position); }

bool store_pulled(std::vector<persk::event_record>& list, std::vector<pulled_event> pulled, long long pull_start) {
    const std::size_t stored_count = list.size();
    match_index index(list);
    // What each stored record that this pull touches was before it.
    std::unordered_map<std::size_t, persk::event_record> before;
    for (pulled_event& event : pulled) {
        const long at = index.event_already_exists(event.record, event.from);
        if (at < 0) {
            list.push_back(std::move(event.record));
            index.appended(list.size() - 1);
            continue;
        }
        persk::event_record& stored = list[static_cast<std::size_t>(at)];
        persk::event_record next = merged(event.record, stored, event.from);
        if (static_cast<std::size_t>(at) < stored_count) before.try_emplace(static_cast<std::size_t>(at), stored);
        stored = std::move(next);
    }

    for (std::size_t i = stored_count; i < list.size(); ++i) {
        const persk::event_record& r = list[i];
        if (wall_microseconds(r.year, r.month, r.day, r.hour, r.minute) > pull_start) return true;
    }
    for (const auto& [position, was] : before)
        if (list[position] != was) return true;
    return false;
}

}  // namespace dalvo
