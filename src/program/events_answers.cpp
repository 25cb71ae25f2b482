// Answers to invitations: Attending, Tentative and Declined, sent to Google or Outlook.
#include <algorithm>
#include <mutex>

#include "dalvo/cloud/microsoft_calendar_client.hpp"
#include "program/events_common.hpp"
#include "program/modal.hpp"
#include "program/mywin.hpp"

namespace {

// Said on both paths: for Google when no attendee is marked as the user, for Outlook when
// answering the found copy throws.
const char* const not_updated =
    "I could not update the event status. Either you are the creator, or this event is not shared with anyone.";


// Finds the record by equality, so one changed since it was copied counts as gone. The position
// holds only while the store is unchanged, and the lock is released on return.
std::optional<std::size_t> stored_position(const persk::event_record& record) {
    std::lock_guard lock(persk::events_mutex);
    const auto found = std::find(persk::events.begin(), persk::events.end(), record);
    if (found == persk::events.end()) return std::nullopt;
    return static_cast<std::size_t>(found - persk::events.begin());
}

// Compares the start down to the minute; the caller checks the title separately.
bool starts_at(const dalvo::cloud::outlook_event& copy, const persk::event_record& record) {
    return copy.year == record.year && copy.month == record.month && copy.day == record.day &&
           copy.hour == record.hour && copy.minute == record.minute;
}

}  // namespace

void Mywin::confirme(wxCommandEvent&) {
    ue("attending");
}

void Mywin::tentativee(wxCommandEvent&) {
    ue("tentative");
}

void Mywin::declinee(wxCommandEvent&) {
    ue("declined");
}

// Shared by the three buttons, which differ only in the status text. An exception that escapes
// either path is logged by guarded and ends the answer there.
void Mywin::ue(const std::string& answer) {
    program::guarded("ue", [&] {
        const persk::event_record* selected = selected_event();
        if (!selected) return;
        // Later searches of the store compare against this copy, so it must stay as it was when
        // the answer began.
        const persk::event_record chosen = *selected;
        // An event on both kinds of calendar is answered on Google.
        if (!chosen.gc.empty()) {
            answer_google(chosen, answer);
        } else {
            answer_outlook(chosen, answer);
        }
    });
}

void Mywin::answer_google(const persk::event_record& chosen, const std::string& answer) {
    if (!stored_position(chosen)) return;  // a pull replaced it meanwhile
    // An entry whose self mark is unset does not equal true, so only one explicitly marked as the
    // user matches.
    const auto own = std::find_if(chosen.attenders.begin(), chosen.attenders.end(),
                                  [](const persk::attendee_entry& attendee) { return attendee.self == true; });
    if (own == chosen.attenders.end()) {
        program::say(not_updated, "Oops.");
        return;
    }
    bool signed_in = false;
    {
        // The lock covers just the check, so it is not held while a message box waits for the
        // user.
        std::lock_guard lock(persk::state_mutex);
        signed_in = persk::gao != nullptr;
    }
    if (!signed_in) {
        program::say("I could not send your response, because you are not signed in to Google.", "Oops.");
        return;
    }

    persk::event_record answered = chosen;
    // The iterator belongs to the attendee list of chosen, so its offset is used to reach the same
    // entry in the copy.
    answered.attenders[static_cast<std::size_t>(own - chosen.attenders.begin())].responseStatus = answer;
    // send_attendees needs the unchanged record to find the stored one, and replaces it only after
    // the services took the change. It has already reported a service failure itself, so nothing
    // is added here.
    if (program::send_attendees(chosen, answered) != program::attendees_sent::yes) return;
    sevent = answered;
    program::say("Event response updated.", "Great.");
}

void Mywin::answer_outlook(const persk::event_record& chosen, const std::string& answer) {
    std::shared_ptr<dalvo::cloud::microsoft_calendar_client> microsoft;
    {
        std::lock_guard lock(persk::state_mutex);
        // The shared pointer keeps this client alive through the calls below, which run without
        // the lock, even if persk::mao is reset meanwhile.
        microsoft = persk::mao;
    }
    if (!microsoft) {
        program::say("I could not send your response, because you are not signed in to Microsoft.", "Oops.");
        return;
    }

    // The copy that the record's links name; the search by title and start only when they name none.
    std::optional<dalvo::cloud::outlook_event> copy;
    try {
        for (const persk::cloud_link& link : chosen.microsoft_id) {
            // A link without an event id names no copy to fetch.
            if (!link.event_id || link.event_id->empty()) continue;
            copy = microsoft->event(microsoft->calendar(link.calendar), *link.event_id);
            if (copy) break;
        }
        // The break below leaves only the inner loop; the test of copy here is what stops the
        // search from going on to the next calendar.
        for (size_t at = 0; !copy && at < chosen.mc.size(); ++at) {
            for (dalvo::cloud::outlook_event& candidate : microsoft->events(microsoft->calendar(chosen.mc[at]))) {
                if (candidate.subject == chosen.text && starts_at(candidate, chosen)) {
                    copy = std::move(candidate);
                    break;
                }
            }
        }
    } catch (const std::exception& failure) {
        program::say_cloud_failure(failure);
        return;
    }
    if (!copy) {
        program::say("I could not find the event!", "Oops.");
        return;
    }
    // Tested before anything is sent, so a tentative answer changes neither the service nor the
    // store.
    if (answer != "attending" && answer != "declined") {
        program::say("You can not tentatively accept Outlook events.", "Oops.");
        return;
    }

    persk::event_record answered = chosen;
    try {
        if (answer == "attending") {
            microsoft->accept(*copy);
        } else {
            microsoft->decline(*copy);
        }
        // Locked only once the service has answered. The store may have changed during that call,
        // so the record is searched for again. On an exception the lock is released before the
        // handler opens its message box.
        std::lock_guard lock(persk::events_mutex);
        const auto stored = std::find(persk::events.begin(), persk::events.end(), chosen);
        if (stored == persk::events.end()) throw std::runtime_error("the event is no longer stored");
        for (persk::attendee_entry& attendee : stored->attenders) {
            if (attendee.self == true) attendee.responseStatus = answer;
        }
        // Copied while the lock is still held, so that the selection set below matches the stored
        // record.
        answered = *stored;
    } catch (const std::exception& failure) {
        platform::log::get("events")->debug("Outlook answer: {}", failure.what());
        program::say(not_updated, "Oops.");
        return;
    }
    sevent = answered;
    program::say("Event response sent.", "Great!");
}
