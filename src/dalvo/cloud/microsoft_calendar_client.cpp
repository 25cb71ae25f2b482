/*
 * Reads and changes Outlook calendars over Microsoft Graph. Lists go through every_page, which
 * follows the next links and hands each resource to a reading lambda. Single requests go through
 * api_, with call where the JSON answer is used directly and with send where the status is looked
 * at first, so that some failures can become an ordinary result. Event times are asked for in UTC
 * by zone_header and read into zone_ by graph::read_event. An event must be saved before it can be
 * deleted, accepted or declined, because event_url needs its object id.
 */
#include "dalvo/cloud/microsoft_calendar_client.hpp"

#include "dalvo/cloud/cloud_error.hpp"
#include "dalvo/cloud/graph_event.hpp"
#include "dalvo/cloud/page_trail.hpp"
#include "platform/config.hpp"
#include "platform/log.hpp"
#include "platform/timezones.hpp"

namespace dalvo::cloud {

namespace http = platform::http;

namespace {

// Paths are appended with their own leading slash, so "base//" has to become "base". every_page
// also compares next links with the base plus one slash, and a slash left over here would make
// that comparison fail.
std::string trimmed(std::string base) {
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base;
}

// Graph answers a list in pages of "value", each naming the next in "@odata.nextLink".
template <typename Read>
void every_page(json_api& api, const std::string& graph, std::string url, const http::fields& query,
                const http::fields& headers, const std::string& what, const retry_policy& retry, Read read) {
    // A copy, because the query belongs to the first request only and is cleared below.
    auto ask = query;
    int pages = 0;
    page_trail trail(what);
    while (true) {
        auto answer = api.call({"GET", url, ask, std::nullopt, headers, retry});
        if (!answer.is_object() || !answer.contains("value") || !answer["value"].is_array())
            throw cloud_error(what + ": the answer has no list");
        // Resources are handed over page by page, so a later page that fails throws after earlier
        // ones were read; the callers here collect into a local list, which is then dropped rather
        // than returned in part.
        for (const auto& resource : answer["value"]) read(resource);
        ++pages;
        if (!answer.contains("@odata.nextLink") || !answer["@odata.nextLink"].is_string()) break;
        // The slash in the comparison below ends the last path segment: without it a base ending
        // in "v1" would also accept an address that goes on as "v10".
        std::string next = answer["@odata.nextLink"].get<std::string>();
        // The next page must come from the same service: the token goes with the request.
        if (next.rfind(graph + "/", 0) != 0) throw cloud_error(what + ": the next page lies on another service");
        // Checked before the address is taken over, so a repeated page or one past the limit is
        // not requested.
        trail.next(next);
        url = next;
        // Graph's next link already carries the query, so sending "$top" again would give it
        // twice.
        ask.clear();
    }
    platform::log::get("cloud")->debug("{}: {} pages", what, pages);
}

}  // namespace

microsoft_calendar_client::microsoft_calendar_client(std::pair<std::string, std::string> credentials,
                                                     std::shared_ptr<textbackend> store)
    : microsoft_calendar_client(std::move(credentials), std::move(store), options{}) {}

// connection_ is declared before api_ and so is built first, which api_ relies on. An empty
// login_base is passed on as it is, since microsoft_connection looks up that setting itself.
microsoft_calendar_client::microsoft_calendar_client(std::pair<std::string, std::string> credentials,
                                                     std::shared_ptr<textbackend> store, options settings)
    : connection_(std::make_shared<microsoft_connection>(std::move(credentials), std::move(store),
                                                         settings.login_base, settings.timeout)),
      graph_(trimmed(settings.graph_base.empty() ? platform::config::get("graph_api") : settings.graph_base)),
      zone_(settings.local_zone.empty() ? platform::tz::machine_zone() : settings.local_zone),
      api_("Microsoft Graph", connection_, settings.timeout) {}

http::fields microsoft_calendar_client::zone_header() const {
    // Starts in UTC, moved to the local wall clock here: Graph takes only a listed set of zone
    // names, and the machine's may not be among them.
    return {{"Prefer", "outlook.timezone=\"UTC\""}};
}

// Nothing is caught around read_calendar, so a throw from it fails the whole list, unlike in
// list_events.
std::vector<outlook_calendar> microsoft_calendar_client::calendars(const retry_policy& retry) {
    std::vector<outlook_calendar> out;
    every_page(api_, graph_, graph_ + "/me/calendars", {}, {}, "Outlook calendars", retry,
               [&](const nlohmann::json& resource) { out.push_back(graph::read_calendar(resource)); });
    return out;
}

// Reads the calendar list anew at each call, and compares names exactly, case included.
outlook_calendar microsoft_calendar_client::calendar(const std::string& name) {
    for (auto& found : calendars())
        if (found.name == name) return found;
    throw cloud_error("Outlook: no calendar is named " + name, 404);
}

outlook_listing microsoft_calendar_client::list_events(const outlook_calendar& calendar, const retry_policy& retry) {
    outlook_listing out;
    // The events collection (not calendarView) gives a series once, with its recurrence.
    every_page(api_, graph_, graph_ + "/me/calendars/" + http::url_encode(calendar.id) + "/events", {{"$top", "100"}},
               zone_header(), "Outlook events", retry, [&](const nlohmann::json& resource) {
                   // The id is noted before the event is read, so a failed read still leaves it
                   // listed: of three resources with ids, one unreadable, ids holds three and
                   // events two.
                   if (resource.is_object() && resource.contains("id") && resource["id"].is_string())
                       out.ids.insert(resource["id"].get<std::string>());
                   // Covers the reading of one resource only; a failed request or a bad page still
                   // reaches the caller.
                   try {
                       out.events.push_back(graph::read_event(resource, calendar.id, zone_));
                   } catch (const std::exception& failure) {
                       platform::log::get("cloud")->warn("Outlook events: one event left out: {}", failure.what());
                   }
               });
    return out;
}

std::vector<outlook_event> microsoft_calendar_client::events(const outlook_calendar& calendar) {
    return list_events(calendar).events;
}

std::optional<outlook_event> microsoft_calendar_client::event(const outlook_calendar& calendar, const std::string& id) {
    // Ids are encoded because a character such as "/" in one would otherwise change the path.
    std::string url = graph_ + "/me/calendars/" + http::url_encode(calendar.id) + "/events/" + http::url_encode(id);
    auto answer = api_.send({"GET", url, {}, std::nullopt, zone_header()});
    // 404: no such event; 400: an id Graph cannot even read, which names no event either.
    if (answer.status == 404 || answer.status == 400) return std::nullopt;
    if (!answer.ok()) throw refusal(answer, "Outlook event");
    return graph::read_event(parse_answer(answer, "Outlook event"), calendar.id, zone_);
}

// An empty id is refused like a missing one, so a returned id has at least one character.
std::string microsoft_calendar_client::account_id(const retry_policy& retry) {
    const nlohmann::json me = api_.call({"GET", graph_ + "/me", {{"$select", "id"}}, std::nullopt, {}, retry});
    if (!me.is_object() || !me.contains("id") || !me["id"].is_string() || me["id"].get_ref<const std::string&>().empty())
        throw cloud_error("Microsoft Graph: the signed-in user has no id");
    return me["id"].get<std::string>();
}

bool microsoft_calendar_client::event_exists(const std::string& id, const retry_policy& retry) {
    auto answer = api_.send({"GET", graph_ + "/me/events/" + http::url_encode(id), {{"$select", "id,isCancelled"}},
                             std::nullopt, {}, retry});
    // Unlike in event(), a 400 throws here: an id that Graph cannot read does not show that the
    // event is gone.
    if (answer.status == 404 || answer.status == 410) return false;
    if (!answer.ok()) throw refusal(answer, "Outlook event");
    const nlohmann::json event = parse_answer(answer, "Outlook event");
    if (!event.is_object()) throw cloud_error("Outlook event: the answer is not an event");
    // Only a JSON true counts as cancelled; when the field is missing or null the event is taken
    // to exist.
    return !(event.contains("isCancelled") && event["isCancelled"] == true);
}

// object_id stays empty, which is what makes save() create the event instead of changing one.
outlook_event microsoft_calendar_client::new_event(const outlook_calendar& calendar) const {
    outlook_event event;
    event.calendar_id = calendar.id;
    return event;
}

// Addresses the event by its id alone, without its calendar. The check here serves changes,
// deletions and invitation answers alike.
std::string microsoft_calendar_client::event_url(const outlook_event& event) const {
    if (event.object_id.empty()) throw cloud_error("Outlook: the event has not been saved");
    return graph_ + "/me/events/" + http::url_encode(event.object_id);
}

void microsoft_calendar_client::save(outlook_event& event) {
    auto body = graph::writable(event, zone_);
    nlohmann::json answer;
    if (event.object_id.empty()) {
        if (event.calendar_id.empty()) throw cloud_error("Outlook: the new event has no calendar");
        // No end is asked for: the event ends where it starts.
        body["end"] = body["start"];
        answer = api_.call({"POST", graph_ + "/me/calendars/" + http::url_encode(event.calendar_id) + "/events", {},
                            body, zone_header()});
    } else {
        // Only differing fields are sent: if the subject went from "A" to "B" and the rest equals
        // stored, changes is {"subject": "B"}. With stored null every writable field goes out, and
        // with no difference an empty object is still sent.
        nlohmann::json changes = nlohmann::json::object();
        for (auto& [key, value] : body.items())
            if (!event.stored.is_object() || !event.stored.contains(key) || event.stored[key] != value)
                changes[key] = value;
        answer = api_.call({"PATCH", event_url(event), {}, changes, zone_header()});
    }
    // The event is replaced only after the answer has been read, so a refused request does not
    // reach this assignment.
    event = graph::read_event(answer, event.calendar_id, zone_);
}

// An event that is already gone answers 404 and throws too. A successful delete has no body to
// read, so the status alone decides.
void microsoft_calendar_client::delete_event(const outlook_event& event) {
    std::string url = event_url(event);
    auto answer = api_.send({"DELETE", url, {}, std::nullopt, {}});
    if (!answer.ok()) throw refusal(answer, "Outlook: DELETE event");
}

// The answer word is the last part of the path, so it must be one of Graph's action names;
// sendResponse has the organizer told.
void microsoft_calendar_client::answer_invitation(const outlook_event& event, const std::string& answer) {
    api_.call({"POST", event_url(event) + "/" + answer, {}, nlohmann::json{{"sendResponse", true}}, {}});
}

void microsoft_calendar_client::accept(const outlook_event& event) { answer_invitation(event, "accept"); }

void microsoft_calendar_client::decline(const outlook_event& event) { answer_invitation(event, "decline"); }

}  // namespace dalvo::cloud
