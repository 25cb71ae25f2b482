/*
 * Brings one record's attendee list to its linked copies, Google first, then Outlook. The account
 * clients are fetched under the state lock and used after it is released, so no lock taken here is
 * held during a cloud call. The store is matched by value: a changed record is put in place while
 * the caller's old value is still at hand to find it. An exception ends the run, so a failure at
 * Google leaves Outlook unasked.
 */
#include "dalvo/sync/send_back.hpp"

#include <algorithm>
#include <cctype>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

#include <nlohmann/json.hpp>

#include "dalvo/cloud/cloud_error.hpp"
#include "dalvo/cloud/google_calendar_client.hpp"
#include "dalvo/cloud/microsoft_calendar_client.hpp"
#include "persk/persk.hpp"
#include "platform/log.hpp"

namespace dalvo {

namespace {

// The returned pointer shares ownership, so the client outlives a sign-out that resets
// `persk::gao` during a send. Null when signed out.
std::shared_ptr<cloud::google_calendar_client> google_account() {
    std::lock_guard lock(persk::state_mutex);
    return persk::gao;
}

std::shared_ptr<cloud::microsoft_calendar_client> microsoft_account() {
    std::lock_guard lock(persk::state_mutex);
    return persk::mao;
}

// Mail addresses compare without regard to case.
bool same_address(const std::string& a, const std::string& b) {
    // With both ends given, `std::equal` is false for texts of different length. The `unsigned
    // char` parameters keep non-ASCII bytes from reaching `std::tolower` as negative values, which
    // is undefined.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](unsigned char x, unsigned char y) {
        return std::tolower(x) == std::tolower(y);
    });
}

// Puts `after` in the place of the stored record that equals `before`: the one at `pos` when it
// still does, else the first one. Nothing changes when no stored record equals `before`.
void replace_stored(const persk::event_record& before, const persk::event_record& after, std::size_t pos) {
    std::lock_guard lock(persk::events_mutex);
    std::vector<persk::event_record>& store = persk::events;
    auto target = store.end();
    // The size check comes first because the store may have shrunk. With equal records at 3 and 7
    // and `pos` 7, this picks 7, where the search below would pick 3.
    if (pos < store.size() && store[pos] == before) {
        target = store.begin() + static_cast<std::ptrdiff_t>(pos);
    } else {
        target = std::find(store.begin(), store.end(), before);
    }
    if (target == store.end()) {
        platform::log::get("sync")->debug("send back: the event left the store meanwhile; its local change is dropped");
        return;
    }
    *target = after;
}

// The attendee list as Google takes it. Our entries keep only address, answer and `self`; the
// further keys Google has on the same attendee (name, organiser flag, ...) go back unchanged.
nlohmann::json google_attendees(const std::vector<persk::attendee_entry>& attenders, const nlohmann::json& copy) {
    const nlohmann::json* known = nullptr;
    // `copy` is const, and `[]` on a const object needs the key to exist, hence `contains` first.
    // `known` points into `copy` and is valid only as long as it.
    if (copy.is_object() && copy.contains("attendees") && copy["attendees"].is_array()) known = &copy["attendees"];
    nlohmann::json list = nlohmann::json::array();
    for (const persk::attendee_entry& attendee : attenders) {
        nlohmann::json entry = nlohmann::json::object();
        if (known) {
            for (const nlohmann::json& theirs : *known) {
                if (theirs.is_object() && theirs.contains("email") && theirs["email"].is_string() &&
                    same_address(theirs["email"].get<std::string>(), attendee.email)) {
                    // Google's entry is the base and our fields are written over it. An attendee
                    // that only Google has does not enter the list.
                    entry = theirs;
                    break;
                }
            }
        }
        entry["email"] = attendee.email;
        entry["responseStatus"] = attendee.responseStatus;
        // Without a value of our own, a `self` taken over from Google's entry stays.
        if (attendee.self) entry["self"] = *attendee.self;
        list.push_back(std::move(entry));
    }
    return list;
}

void send_to_google(persk::event_record& event, std::size_t pos, cloud::google_calendar_client& google) {
    // A copy, because `event` is assigned inside the loop, which would invalidate iterators into
    // `event.gc`.
    const std::vector<persk::cloud_link> links = event.gc;
    for (const persk::cloud_link& link : links) {
        // A bare calendar id: no copy was made there.
        if (!link.event_id || link.event_id->empty()) continue;
        const nlohmann::json copy = google.events_get(link.calendar, *link.event_id);
        // The change is made on a copy: if the patch throws, `event` and the store keep their old
        // value.
        persk::event_record changed = event;
        for (persk::attendee_entry& attendee : changed.attenders) {
            if (attendee.responseStatus == "attending") attendee.responseStatus = "accepted";
        }
        google.events_patch(link.calendar, *link.event_id,
                            nlohmann::json{{"attendees", google_attendees(changed.attenders, copy)}}, "all");
        // Must come before `event` is overwritten, since the store is searched for the old value.
        replace_stored(event, changed, pos);
        event = std::move(changed);
    }
}

void send_to_outlook(persk::event_record& event, std::size_t pos, cloud::microsoft_calendar_client& microsoft) {
    for (std::size_t x = 0; x < event.microsoft_id.size(); ++x) {
        const persk::cloud_link link = event.microsoft_id[x];
        const cloud::outlook_calendar calendar = microsoft.calendar(link.calendar);
        std::optional<cloud::outlook_event> copy;
        if (link.event_id && !link.event_id->empty()) copy = microsoft.event(calendar, *link.event_id);
        if (!copy) {
            // `trackdown_microsoft` writes the found id into `event`, so the value that the store
            // still holds is kept to find the record by.
            const persk::event_record before = event;
            copy = trackdown_microsoft(event);
            if (event != before) replace_stored(before, event, pos);
        }
        if (!copy) throw cloud::cloud_error("Outlook: the copy of the event in " + link.calendar + " was not found");

        bool added = false;
        for (const persk::attendee_entry& attendee : event.attenders) {
            // Looks at the addresses added in this loop too, so two entries differing only in case
            // are invited once.
            const bool present = std::any_of(copy->attendees.begin(), copy->attendees.end(),
                                             [&](const cloud::outlook_attendee& on) {
                                                 return same_address(on.address, attendee.email);
                                             });
            if (present) continue;
            cloud::outlook_attendee invited;
            invited.address = attendee.email;
            copy->attendees.push_back(std::move(invited));
            added = true;
        }
        // Attendees already on the copy are neither altered nor removed, so without a new address
        // there is nothing to save.
        if (added) microsoft.save(*copy);
    }
}

}  // namespace

// The field is checked before any cloud call. A service that is signed out is passed over without
// an error.
void update_event(persk::event_record& event, std::size_t pos, const std::string& what) {
    if (what != "attenders") throw std::invalid_argument("update_event: only the attendee list is sent back, not " + what);
    if (!event.gc.empty()) {
        if (auto google = google_account()) send_to_google(event, pos, *google);
    }
    if (!event.microsoft_id.empty()) {
        if (auto microsoft = microsoft_account()) send_to_outlook(event, pos, *microsoft);
    }
}

// Changes only `event`; putting the new link into the store is left to the caller. Links are tried
// in order, and the search stops at the first match.
std::optional<cloud::outlook_event> trackdown_microsoft(persk::event_record& event) {
    auto microsoft = microsoft_account();
    if (!microsoft) return std::nullopt;
    for (persk::cloud_link& link : event.microsoft_id) {
        const cloud::outlook_calendar calendar = microsoft->calendar(link.calendar);
        for (cloud::outlook_event& candidate : microsoft->events(calendar)) {
            if (candidate.subject == event.text && candidate.year == event.year && candidate.month == event.month &&
                candidate.day == event.day) {
                // The id that the next update asks the calendar for.
                link.event_id = candidate.object_id;
                // The id is copied into the link above before the candidate is moved from.
                return std::move(candidate);
            }
        }
    }
    return std::nullopt;
}

}  // namespace dalvo
