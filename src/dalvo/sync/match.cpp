#include "dalvo/sync/match.hpp"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>

#include "dalvo/dates.hpp"

namespace dalvo {

namespace {

void mix(std::size_t& seed, std::size_t value) { seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); }

// The start minute alone, read from the record itself without following its title: the fields
// packed into one number, distinct for every minute of the calendar's years.
std::size_t start_hash(const persk::event_record& r) {
    const long long number = (((r.year * 16LL + r.month) * 32 + r.day) * 32 + r.hour) * 64 + r.minute;
    auto bits = static_cast<std::uint64_t>(number);
    // Every bit of the number stirred into every bit of the hash (MurmurHash3's finaliser).
    bits = (bits ^ (bits >> 33)) * 0xff51afd7ed558ccdULL;
    bits = (bits ^ (bits >> 33)) * 0xc4ceb9fe1a85ec53ULL;
    return static_cast<std::size_t>(bits ^ (bits >> 33));
}

std::size_t key_hash(std::size_t start, const persk::event_record& r) {
    mix(start, std::hash<std::string>{}(r.text));
    return start;
}

std::size_t key_hash(const persk::event_record& r) { return key_hash(start_hash(r), r); }

// By the event's id alone: ids seldom repeat across calendars, and every lookup checks the whole
// link anyway.
std::size_t link_hash(cloud_service service, const std::string& event_id) {
    std::size_t seed = std::hash<std::string>{}(event_id);
    mix(seed, static_cast<std::size_t>(service));
    return seed;
}

std::size_t link_hash(const cloud_copy& copy) { return link_hash(copy.service, copy.event_id); }

bool same_key(const persk::event_record& a, const persk::event_record& b) {
    return a.year == b.year && a.month == b.month && a.day == b.day && a.minute == b.minute && a.hour == b.hour &&
           a.text == b.text;
}

const std::vector<persk::cloud_link>& links_of(const persk::event_record& r, cloud_service service) {
    return service == cloud_service::google ? r.gc : r.microsoft_id;
}

std::vector<persk::cloud_link>& links_of(persk::event_record& r, cloud_service service) {
    return service == cloud_service::google ? r.gc : r.microsoft_id;
}

// The record holds the same event in another calendar of the service: Google keeps an event's id
// when it moves to another calendar, and lists an event shared by two calendars under one id.
bool holds_elsewhere(const persk::event_record& r, const cloud_copy& copy) {
    for (const persk::cloud_link& link : links_of(r, copy.service))
        if (link.calendar != copy.calendar && link.event_id == copy.event_id) return true;
    return false;
}

bool holds(const persk::event_record& r, const cloud_copy& copy) {
    for (const persk::cloud_link& link : links_of(r, copy.service))
        if (link.calendar == copy.calendar && link.event_id == copy.event_id) return true;
    return false;
}

// The record stands for another event of the same calendar.
bool holds_another_copy_in(const persk::event_record& r, const cloud_copy& copy) {
    for (const persk::cloud_link& link : links_of(r, copy.service))
        if (link.calendar == copy.calendar && link.event_id && *link.event_id != copy.event_id) return true;
    return false;
}

bool linked(const persk::event_record& r) {
    for (const auto* links : {&r.gc, &r.microsoft_id})
        for (const persk::cloud_link& link : *links)
            if (link.event_id) return true;
    return false;
}

// Takes `copy` out of the record's links (and its Outlook calendar out of `mc` when no other link
// names it). False when the record is left linked to no copy at all.
bool drop_link(persk::event_record& r, const cloud_copy& copy) {
    std::erase_if(links_of(r, copy.service), [&](const persk::cloud_link& link) {
        return link.calendar == copy.calendar && link.event_id == copy.event_id;
    });
    if (copy.service == cloud_service::outlook &&
        std::none_of(r.microsoft_id.begin(), r.microsoft_id.end(),
                     [&](const persk::cloud_link& link) { return link.calendar == copy.calendar; }))
        std::erase(r.mc, copy.calendar);
    return linked(r);
}

// The stored links with the pulled ones in: one link per calendar, the pulled one winning.
std::vector<persk::cloud_link> joined_links(std::vector<persk::cloud_link> stored,
                                            const std::vector<persk::cloud_link>& pulled) {
    for (const persk::cloud_link& link : pulled) {
        auto same_calendar = std::find_if(stored.begin(), stored.end(),
                                          [&](const persk::cloud_link& s) { return s.calendar == link.calendar; });
        if (same_calendar == stored.end())
            stored.push_back(link);
        else
            *same_calendar = link;
    }
    return stored;
}

bool repeats(const persk::event_record& r) {
    return std::any_of(r.repeat.begin(), r.repeat.end(), [](int step) { return step != 0; });
}

std::vector<std::size_t> positions(std::unordered_multimap<std::size_t, std::size_t> const& map, std::size_t hash) {
    std::vector<std::size_t> found;
    auto [first, last] = map.equal_range(hash);
    for (; first != last; ++first) found.push_back(first->second);
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    return found;
}

// What the upkeep makes of the record at `now`: a repeating record moves on to its next occurrence.
std::vector<persk::event_record> upkept(const persk::event_record& r, const wall_clock& now) {
    std::vector<persk::event_record> one{r};
    fix_events_in(one, now);
    return one;
}

bool changed(const persk::event_record& was, const persk::event_record& is, const wall_clock& now) {
    if (was == is) return false;
    if (!repeats(was) || !repeats(is)) return true;
    try {
        return upkept(was, now) != upkept(is, now);
    } catch (const std::exception&) {
        return true;
    }
}

}  // namespace

cloud_copy copy_of(const pulled_event& event) {
    const std::vector<persk::cloud_link>& links = links_of(event.record, event.from);
    if (links.empty()) return {event.from, "", ""};
    return {event.from, links.front().calendar, links.front().event_id.value_or("")};
}

persk::event_record merged(persk::event_record pulled, const persk::event_record& stored) {
    persk::event_record next = std::move(pulled);
    next.category = stored.category;
    next.alarmtype = stored.alarmtype;
    next.reminders = stored.reminders;
    if (!repeats(next)) next.repeat = stored.repeat;
    next.gc = joined_links(stored.gc, next.gc);
    next.microsoft_id = joined_links(stored.microsoft_id, next.microsoft_id);
    std::vector<std::string> calendars = stored.mc;
    for (std::string& name : next.mc)
        if (std::find(calendars.begin(), calendars.end(), name) == calendars.end())
            calendars.push_back(std::move(name));
    next.mc = std::move(calendars);
    return next;
}

void match_index::wanted_hashes::insert(std::size_t hash) {
    bits_[hash % bitmap_size] = true;
    exact_.insert(hash);
}

bool match_index::wanted_hashes::contains(std::size_t hash) const {
    return bits_[hash % bitmap_size] && exact_.count(hash);
}

match_index::match_index(const std::vector<persk::event_record>& list, const pull_result& wanted) : list_(list) {
    for (const pulled_event& event : wanted.events) {
        wanted_links_.insert(link_hash(copy_of(event)));
        wanted_starts_.insert(start_hash(event.record));
        wanted_keys_.insert(key_hash(event.record));
    }
    for (const cloud_copy& copy : wanted.deleted) wanted_links_.insert(link_hash(copy));
    gone_.assign(list.size(), false);
    for (std::size_t i = 0; i < list.size(); ++i) add(i, true);
}

void match_index::add(std::size_t position, bool only_wanted) {
    const persk::event_record& r = list_[position];
    for (cloud_service service : {cloud_service::google, cloud_service::outlook}) {
        for (const persk::cloud_link& link : links_of(r, service)) {
            if (!link.event_id) continue;
            const std::size_t hash = link_hash(service, *link.event_id);
            if (!only_wanted || wanted_links_.contains(hash)) by_link_.emplace(hash, position);
        }
    }
    const std::size_t start = start_hash(r);
    if (only_wanted && !wanted_starts_.contains(start)) return;
    const std::size_t key = key_hash(start, r);
    if (!only_wanted || wanted_keys_.contains(key)) by_key_.emplace(key, position);
}

void match_index::noted(std::size_t position) {
    if (position >= gone_.size()) gone_.resize(position + 1, false);
    add(position, false);
}

void match_index::forget(std::size_t position) { gone_[position] = true; }

bool match_index::forgotten(std::size_t position) const { return gone_[position]; }

std::vector<std::size_t> match_index::holders(const cloud_copy& copy) const {
    std::vector<std::size_t> found = positions(by_link_, link_hash(copy));
    std::erase_if(found, [&](std::size_t position) { return gone_[position] || !holds(list_[position], copy); });
    return found;
}

long match_index::event_already_exists(const pulled_event& pulled) const {
    const cloud_copy copy = copy_of(pulled);
    if (!copy.event_id.empty()) {
        const std::vector<std::size_t> linked_records = holders(copy);
        if (!linked_records.empty()) return static_cast<long>(linked_records.front());
        // The same event moved here (renamed too, or a series whose record the upkeep moved on).
        for (std::size_t position : positions(by_link_, link_hash(copy))) {
            const persk::event_record& stored = list_[position];
            if (!gone_[position] && holds_elsewhere(stored, copy) && !holds_another_copy_in(stored, copy))
                return static_cast<long>(position);
        }
    }
    for (std::size_t position : positions(by_key_, key_hash(pulled.record))) {
        const persk::event_record& stored = list_[position];
        if (!gone_[position] && same_key(stored, pulled.record) && !holds_another_copy_in(stored, copy))
            return static_cast<long>(position);
    }
    return -1;
}

bool store_pulled(std::vector<persk::event_record>& list, pull_result pulled, long long pull_start,
                  const wall_clock& now) {
    const std::size_t stored_count = list.size();
    // Room for every pulled event at once: the store is moved once at most, not at each growth.
    list.reserve(stored_count + pulled.events.size());
    match_index index(list, pulled);
    // What each stored record that this pull touches was before it.
    std::unordered_map<std::size_t, persk::event_record> before;
    auto take_out = [&](const cloud_copy& copy, std::size_t keep) {
        for (std::size_t position : index.holders(copy))
            if (position != keep && !drop_link(list[position], copy)) index.forget(position);
    };

    for (pulled_event& event : pulled.events) {
        const cloud_copy copy = copy_of(event);
        const long at = index.event_already_exists(event);
        if (at < 0) {
            list.push_back(std::move(event.record));
            index.noted(list.size() - 1);
            continue;
        }
        const auto position = static_cast<std::size_t>(at);
        persk::event_record next = merged(std::move(event.record), list[position]);
        // At its first change this pull, what the record was moves aside for the sound's test.
        if (position < stored_count && !before.contains(position))
            before.emplace(position, std::move(list[position]));
        list[position] = std::move(next);
        index.noted(position);
        // Other records holding the same copy are stale duplicates of it from older pulls.
        take_out(copy, position);
    }
    for (const cloud_copy& copy : pulled.deleted) take_out(copy, list.size());

    bool sound = false;
    for (std::size_t i = stored_count; i < list.size() && !sound; ++i) {
        const persk::event_record& r = list[i];
        sound = !index.forgotten(i) && wall_microseconds(r.year, r.month, r.day, r.hour, r.minute) > pull_start;
    }
    for (const auto& [position, was] : before)
        if (!sound && !index.forgotten(position)) sound = changed(was, list[position], now);

    std::size_t kept = 0;
    for (std::size_t i = 0; i < list.size(); ++i)
        if (!index.forgotten(i)) {
            if (kept != i) list[kept] = std::move(list[i]);
            ++kept;
        }
    list.resize(kept);
    return sound;
}

}  // namespace dalvo
