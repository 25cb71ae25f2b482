/*
 * Answers Microsoft sign-in and Graph calendar requests over local HTTP from data kept in memory.
 * Tests seed and change that data through the public methods, while the handlers that serve
 * registers use it on the server's threads, so state_ guards it. An event handler checks the
 * bearer token, finds the calendar or event, settles the zone of the answer and sends a copy whose
 * start and end are moved to that zone; the stored event keeps its own. Routes must be registered
 * before the server starts, and the server must stop before the data is destroyed.
 */
#include "fakes/fake_microsoft.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>

#include <httplib.h>

#include "platform/timezones.hpp"
#include "platform/windows_zones.hpp"

namespace fakes {

namespace {

// The path as the client wrote it (still encoded), for the next-page addresses.
std::string raw_path(const httplib::Request& request) { return request.target.substr(0, request.target.find('?')); }

// Graph wraps an error in one `error` object with a code and a message; the callers choose the
// HTTP status.
nlohmann::json graph_error(const std::string& code, const std::string& message) {
    return {{"error", {{"code", code}, {"message", message}}}};
}

// The IANA zone of a zone name Graph takes; none for another name.
std::optional<std::string> graph_zone(const std::string& name) {
    if (name == "UTC") return name;
    if (auto windows = platform::tz::zone_of_windows_name(name)) return windows;
    // An IANA name is taken only if a row of the Windows table maps to it; a real zone that no row
    // points to ends in nullopt.
    for (const auto& [windows_name, zone] : platform::tz::windows_zone_names())
        if (zone == name) return zone;
    return std::nullopt;
}

// Graph's answer to a zone name it does not take.
void refuse_zone(httplib::Response& response, const std::string& name) {
    response.status = 400;
    response.set_content(graph_error("TimeZoneNotSupportedException",
                                     "A valid TimeZone value must be specified. The following TimeZone value is not "
                                     "supported: '" + name + "'.")
                             .dump(),
                         "application/json");
}

// The zone the request asks its answer's times in: its Prefer: outlook.timezone, else UTC. Empty
// (after answering 400) for a name Graph does not take.
std::string answer_zone(const httplib::Request& request, httplib::Response& response) {
    const std::string prefer = request.get_header_value("Prefer");
    const std::string key = "outlook.timezone=";
    const auto at = prefer.find(key);
    if (at == std::string::npos) return "UTC";
    // The value runs to the next comma, and a pair of quotes around it is dropped:
    // `outlook.timezone="Europe/Berlin", odata.maxpagesize=5` leaves first `"Europe/Berlin"` and
    // then `Europe/Berlin`.
    std::string name = prefer.substr(at + key.size());
    name = name.substr(0, name.find(','));
    if (name.size() >= 2 && name.front() == '"' && name.back() == '"') name = name.substr(1, name.size() - 2);
    // The name goes back as the client wrote it, not as the IANA zone it stands for, since the
    // answer's timeZone repeats it. This test is also what lets moved_time dereference the same
    // lookup later.
    if (graph_zone(name)) return name;
    refuse_zone(response, name);
    return "";
}

// False (after answering 400) when a start or end of an event sent for create or update names its
// zone otherwise than Graph documents: a Windows zone name, or "UTC".
bool zones_taken(const nlohmann::json& body, httplib::Response& response) {
    for (const char* key : {"start", "end"}) {
        // A body without the key passes, so that a PATCH of the subject alone is not refused over
        // zones.
        if (!body.is_object() || !body.contains(key)) continue;
        const nlohmann::json& time = body[key];
        const bool named = time.is_object() && time.contains("timeZone") && time["timeZone"].is_string();
        const std::string name = named ? time["timeZone"].get<std::string>() : "";
        // Using graph_zone here would also let IANA names through, which are fine in the Prefer
        // header but not in a sent event. Events seeded through add_event skip this check and may
        // carry such names.
        if (name == "UTC" || platform::tz::zone_of_windows_name(name)) continue;
        refuse_zone(response, name);
        return false;
    }
    return true;
}

// A Graph dateTimeTimeZone moved to the clock of `zone`, written as Graph writes it.
nlohmann::json moved_time(const nlohmann::json& time, const std::string& zone) {
    if (!time.is_object() || !time.contains("dateTime") || !time.contains("timeZone")) return time;
    const auto from = graph_zone(time["timeZone"].get<std::string>());
    platform::tz::local_time wall;
    // The tests run left to right: the date check reads fields that are all filled only if sscanf
    // found six numbers. A fraction after the seconds is not read, so
    // `2024-01-15T12:00:00.0000000` passes, while `2024-02-30T12:00:00` fails at ok().
    if (!from || std::sscanf(time["dateTime"].get<std::string>().c_str(), "%d-%d-%dT%d:%d:%d", &wall.year, &wall.month,
                             &wall.day, &wall.hour, &wall.minute, &wall.second) != 6 ||
        !std::chrono::year_month_day{std::chrono::year{wall.year}, std::chrono::month(static_cast<unsigned>(wall.month)),
                                     std::chrono::day(static_cast<unsigned>(wall.day))}
             .ok())
        return time;  // a start that is none stays as it was seeded
    // The seconds are added to the instant that instant_of gives, and at_instant reads the sum on
    // the target clock. For instance 2024-01-15T12:00:00 in UTC, asked for in Europe/Berlin, comes
    // out as 2024-01-15T13:00:00.0000000.
    const auto instant = platform::tz::instant_of(wall, *from) + std::chrono::seconds(wall.second);
    // `zone` must be a name that graph_zone knows, since the optional is dereferenced unchecked;
    // the handlers get it from answer_zone, which has tested it.
    const platform::tz::local_time there = platform::tz::at_instant(instant, *graph_zone(zone));
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.0000000", there.year, there.month, there.day,
                  there.hour, there.minute, there.second);
    return {{"dateTime", text}, {"timeZone", zone}};
}

// The event as the answer to a request for times in `zone` holds it.
nlohmann::json in_zone(nlohmann::json event, const std::string& zone) {
    // The event is a copy, so the stored one is not touched. Fields other than start and end, such
    // as originalStartTimeZone, go out as stored.
    const bool all_day = event.value("isAllDay", false);
    for (const char* key : {"start", "end"}) {
        if (!event.contains(key) || !event[key].is_object()) continue;
        // Moving an all-day start would shift its date: midnight of 2024-03-05 in Berlin is 23:00
        // of 2024-03-04 in UTC. So just the zone name is replaced.
        if (all_day)
            event[key]["timeZone"] = zone;  // a day is the same day on every clock
        else
            event[key] = moved_time(event[key], zone);
    }
    return event;
}

// The first ten characters of a dateTime are its date, `2024-03-05` in `2024-03-05T09:00:00`. A
// start that is missing or has no dateTime gives an empty text.
std::string date_of(const nlohmann::json& start) {
    if (!start.is_object() || !start.contains("dateTime")) return "";
    return start["dateTime"].get<std::string>().substr(0, 10);
}

}  // namespace

// The handlers are registered before the server begins to listen, so the first request already
// finds its route.
fake_microsoft::fake_microsoft() : user_id(random_text(8) + "-" + random_text(4) + "-" + random_text(12)) {
    serve();
    start();
}

// The base destructor also stops the server, but it runs after calendars_, codes_ and the other
// members are gone, when a handler still at work would touch destroyed data. Hence the call here.
fake_microsoft::~fake_microsoft() { stop(); }

// The code is kept with its redirect address because the token endpoint takes it only together
// with the same redirect_uri.
std::string fake_microsoft::issue_code(const std::string& redirect_uri) {
    std::lock_guard lock(state_);
    std::string code = "M.code-" + random_text(24);
    codes_[code] = redirect_uri;
    return code;
}

std::string fake_microsoft::issue_refresh_token() {
    std::lock_guard lock(state_);
    refresh_tokens_.push_back("M.refresh-" + random_text(24));
    return refresh_tokens_.back();
}

// A later refresh with an old token gets invalid_grant. Access tokens are kept by fake_server and
// are not affected.
void fake_microsoft::revoke_refresh_tokens() {
    std::lock_guard lock(state_);
    refresh_tokens_.clear();
}

// The number is just reported as expires_in in later token answers; an access token does not lapse
// by itself when that time is over.
void fake_microsoft::set_token_lifetime(int seconds) {
    std::lock_guard lock(state_);
    lifetime_ = seconds;
}

// The size must be at least 1: with 0 a page holds nothing and its next link names the same offset
// again, so a client would page without end.
void fake_microsoft::set_page_size(int size) {
    std::lock_guard lock(state_);
    page_size_ = size;
}

// An unknown id is passed over in silence, as in rename_calendar and delete_event.
void fake_microsoft::circle_next_links(const std::string& calendar_id) {
    std::lock_guard lock(state_);
    if (auto* found = find(calendar_id)) found->circled = true;
}

std::string fake_microsoft::add_calendar(const std::string& name, const std::string& owner_name,
                                         const std::string& owner_address) {
    std::lock_guard lock(state_);
    std::string id = "AAMkCal" + std::to_string(++next_id_) + random_text(8);
    calendars_.push_back({id, name, owner_name, owner_address, {}});
    return id;
}

// Callers must hold state_ and let the pointer go before calendars_ changes: add_calendar may
// reallocate the vector, and list_first moves its elements. An unknown id gives null.
fake_microsoft::calendar* fake_microsoft::find(const std::string& id) {
    for (auto& entry : calendars_)
        if (entry.id == id) return &entry;
    return nullptr;
}

// Searches all calendars, since /me/events names an event without its calendar. `in`, if given, is
// set only on a hit. The pointer is good only under state_ and until that calendar's events are
// added to or erased from.
nlohmann::json* fake_microsoft::find_event(const std::string& id, calendar** in) {
    for (auto& entry : calendars_)
        for (auto& event : entry.events)
            if (event["id"] == id) {
                if (in) *in = &entry;
                return &event;
            }
    return nullptr;
}

// Fills the gaps in a seeded or posted event, so that the handlers can rely on fields such as id,
// organizer and attendees. The order counts: type is derived from recurrence, and the range's
// recurrenceTimeZone from originalStartTimeZone, so those two are settled first. An unknown
// calendar throws std::invalid_argument.
std::string fake_microsoft::add_event(const std::string& calendar_id, nlohmann::json event) {
    std::lock_guard lock(state_);
    auto* target = find(calendar_id);
    if (!target) throw std::invalid_argument("the fake Microsoft has no calendar " + calendar_id);
    if (!event.contains("id")) event["id"] = "AAMkEv" + std::to_string(++next_id_) + random_text(10);
    if (!event.contains("iCalUId")) event["iCalUId"] = "040000008200E00074C5B7101A82E008" + random_text(16);
    if (!event.contains("subject")) event["subject"] = "";
    if (!event.contains("categories")) event["categories"] = nlohmann::json::array();
    if (!event.contains("attendees")) event["attendees"] = nlohmann::json::array();
    if (!event.contains("recurrence")) event["recurrence"] = nullptr;
    if (!event.contains("originalStartTimeZone") && event.contains("start"))
        event["originalStartTimeZone"] = event["start"].value("timeZone", "UTC");
    if (!event.contains("type")) event["type"] = event["recurrence"].is_null() ? "singleInstance" : "seriesMaster";
    if (event["recurrence"].is_object()) {
        // Graph fills the range as an Outlook series has it: from the start's day, without end.
        nlohmann::json& range = event["recurrence"]["range"];
        // The type is set only when there is no range object at all, so a range that is given
        // needs its own. The other parts are filled one by one, and a test may give just some of
        // them.
        if (!range.is_object()) range = {{"type", "noEnd"}};
        if (!range.contains("startDate")) range["startDate"] = date_of(event["start"]);
        if (!range.contains("endDate")) range["endDate"] = "0001-01-01";
        if (!range.contains("numberOfOccurrences")) range["numberOfOccurrences"] = 0;
        if (!range.contains("recurrenceTimeZone")) range["recurrenceTimeZone"] = event["originalStartTimeZone"];
    }
    if (!event.contains("isAllDay")) event["isAllDay"] = false;
    if (!event.contains("location")) event["location"] = {{"displayName", ""}};
    // The default organizer decides whether the user may respond: answer_invitation takes an
    // answer to an event in a calendar owned by another address, and refuses one in a calendar
    // owned by the user's address.
    if (!event.contains("organizer"))
        event["organizer"] = {{"emailAddress", {{"name", target->owner_name}, {"address", target->owner_address}}}};
    if (!event.contains("responseStatus")) event["responseStatus"] = {{"response", "organizer"}};
    target->events.push_back(event);
    return event["id"].get<std::string>();
}

// find_event is not const, hence the cast; nothing is changed through it. The caller gets a copy
// made under the lock, which later requests do not alter.
nlohmann::json fake_microsoft::event(const std::string& event_id) const {
    std::lock_guard lock(state_);
    auto* found = const_cast<fake_microsoft*>(this)->find_event(event_id);
    return found ? *found : nlohmann::json(nullptr);
}

void fake_microsoft::delete_event(const std::string& event_id) {
    std::lock_guard lock(state_);
    // The id is read through a const reference, where nlohmann::json needs the key to exist;
    // add_event sees to that.
    for (auto& entry : calendars_)
        std::erase_if(entry.events, [&](const nlohmann::json& event) { return event["id"] == event_id; });
}

void fake_microsoft::rename_calendar(const std::string& calendar_id, const std::string& name) {
    std::lock_guard lock(state_);
    if (auto* found = find(calendar_id)) found->name = name;
}

// The other calendars keep their order among themselves: with A, B, C, listing C first gives C, A,
// B.
void fake_microsoft::list_first(const std::string& calendar_id) {
    std::lock_guard lock(state_);
    std::stable_partition(calendars_.begin(), calendars_.end(),
                          [&](const calendar& entry) { return entry.id == calendar_id; });
}

std::vector<nlohmann::json> fake_microsoft::events(const std::string& calendar_id) const {
    std::lock_guard lock(state_);
    auto* in = const_cast<fake_microsoft*>(this)->find(calendar_id);
    return in ? in->events : std::vector<nlohmann::json>{};
}

// Cuts one page out of `all`; the caller holds state_. With 25 records and a page size of 10, no
// $skip gives records 0 to 9 and a link with $skip=10, while $skip=20 gives the last five and no
// link. An offset past the end gives an empty list without a link. An empty `zone` leaves the
// records as they are, as for the list of calendars.
nlohmann::json fake_microsoft::page(const std::vector<nlohmann::json>& all, const std::string& path,
                                    const std::string& top, const std::string& skip, const std::string& zone) const {
    size_t size = static_cast<size_t>(page_size_);
    // $top is a page size here and not a limit on the whole list: 5 shrinks a page of 10 to 5,
    // while 50 leaves it at 10. std::stoul throws if the text does not begin with a number.
    if (!top.empty()) size = std::min(size, static_cast<size_t>(std::stoul(top)));
    size_t offset = skip.empty() ? 0 : static_cast<size_t>(std::stoul(skip));
    nlohmann::json answer = {{"value", nlohmann::json::array()}};
    size_t end = std::min(all.size(), offset + size);
    for (size_t i = offset; i < end; ++i) answer["value"].push_back(zone.empty() ? all[i] : in_zone(all[i], zone));
    if (end < all.size()) {
        std::string next = address() + path + "?$skip=" + std::to_string(end);
        // The link has to repeat $top, or the following pages would go back to the full page size.
        if (!top.empty()) next += "&$top=" + top;
        answer["@odata.nextLink"] = next;
    }
    return answer;
}

// Takes state_ itself, so the two routes call it without the lock. The organizer is refused before
// anything is changed. Otherwise the answer is written to the event's responseStatus and to the
// attendee with the user's address; if no attendee has it, just the first is set.
void fake_microsoft::answer_invitation(const std::string& id, const std::string& answer, httplib::Response& response) {
    std::lock_guard lock(state_);
    auto* event = find_event(id);
    if (!event) return send_json(response, graph_error("ErrorItemNotFound", "The specified object was not found."), 404);
    if ((*event)["organizer"]["emailAddress"]["address"] == user_address)
        return send_json(response,
                         graph_error("ErrorInvalidRequest",
                                     "You can't respond to this meeting because you're the meeting organizer."),
                         400);
    std::string word = answer == "accept" ? "accepted" : "declined";
    (*event)["responseStatus"] = {{"response", word}};
    for (auto& attendee : (*event)["attendees"])
        if (attendee["emailAddress"]["address"] == user_address) attendee["status"] = {{"response", word}};
    // The 202 goes out without a body, so a client must not try to parse one.
    response.status = 202;
}

// Registers the handlers. The patterns are regular expressions whose `[^/]+` stops at a slash, so
// the list of events, one event and its accept address do not match one another. In the Graph
// handlers authorised comes first; when it returns false the 401 is already written and the
// handler just ends.
void fake_microsoft::serve() {
    route("POST", "/common/oauth2/v2.0/token", [this](const httplib::Request& request, httplib::Response& response) {
        // The lock covers the whole exchange, so two requests with the same code or refresh token
        // cannot both succeed. issue_access_token takes the base class's mutex inside it; taking
        // the two in the opposite order elsewhere could deadlock.
        std::lock_guard lock(state_);
        if (request.get_param_value("client_id") != app_id || request.get_param_value("client_secret") != secret) {
            send_json(response, {{"error", "invalid_client"}, {"error_description", "AADSTS7000215: Invalid client secret."}},
                      401);
            return;
        }
        std::string grant = request.get_param_value("grant_type");
        if (grant == "authorization_code") {
            auto found = codes_.find(request.get_param_value("code"));
            // A code sent with another redirect_uri is refused but not used up; it can still be
            // exchanged with the right one.
            if (found == codes_.end() || found->second != request.get_param_value("redirect_uri")) {
                send_json(response, {{"error", "invalid_grant"}, {"error_description", "AADSTS70000: code is invalid."}},
                          400);
                return;
            }
            codes_.erase(found);
        } else if (grant == "refresh_token") {
            auto token = std::find(refresh_tokens_.begin(), refresh_tokens_.end(),
                                   request.get_param_value("refresh_token"));
            if (token == refresh_tokens_.end()) {
                send_json(response,
                          {{"error", "invalid_grant"}, {"error_description", "AADSTS70008: the refresh token has expired."}},
                          400);
                return;
            }
            refresh_tokens_.erase(token);  // Microsoft hands out a new refresh token each time
        } else {
            send_json(response, {{"error", "unsupported_grant_type"}}, 400);
            return;
        }
        // Both grants end here with a fresh refresh token. It is still the last element when the
        // answer is built, as the lock is held throughout.
        refresh_tokens_.push_back("M.refresh-" + random_text(24));
        send_json(response, {{"token_type", "Bearer"},
                             {"scope", request.get_param_value("scope")},
                             {"expires_in", lifetime_},
                             {"access_token", issue_access_token()},
                             {"refresh_token", refresh_tokens_.back()}});
    });

    // No lock on state_ is needed, as the answer is built from const members.
    route("GET", "/v1.0/me", [this](const httplib::Request& request, httplib::Response& response) {
        if (!authorised(request, response)) return;
        send_json(response, {{"id", user_id}, {"displayName", user_name}, {"mail", user_address},
                             {"userPrincipalName", user_address}});
    });

    route("GET", "/v1.0/me/calendars", [this](const httplib::Request& request, httplib::Response& response) {
        if (!authorised(request, response)) return;
        std::lock_guard lock(state_);
        std::vector<nlohmann::json> all;
        for (const auto& entry : calendars_)
            all.push_back({{"id", entry.id},
                           {"name", entry.name},
                           {"canEdit", true},
                           {"owner", {{"name", entry.owner_name}, {"address", entry.owner_address}}}});
        send_json(response,
                  page(all, raw_path(request), request.get_param_value("$top"), request.get_param_value("$skip"), ""));
    });

    const std::string events = "/v1.0/me/calendars/([^/]+)/events";
    route("GET", events, [this](const httplib::Request& request, httplib::Response& response) {
        if (!authorised(request, response)) return;
        std::lock_guard lock(state_);
        auto* in = find(request.matches[1]);
        if (!in) return send_json(response, graph_error("ErrorItemNotFound", "The specified object was not found."), 404);
        const std::string zone = answer_zone(request, response);
        // An empty zone means that the 400 is already written; going on would overwrite it.
        if (zone.empty()) return;
        // A circled list ignores $skip and writes its own next link over page's, even when the
        // events fit on one page. Without a token the link names A, A leads to B and B back to A,
        // so a check that compares a link just with the one before it does not see the circle.
        if (in->circled) {
            nlohmann::json answer = page(in->events, raw_path(request), request.get_param_value("$top"), "", zone);
            const std::string next = request.get_param_value("$skiptoken") == "A" ? "B" : "A";
            answer["@odata.nextLink"] = address() + raw_path(request) + "?$skiptoken=" + next;
            return send_json(response, answer);
        }
        send_json(response, page(in->events, raw_path(request), request.get_param_value("$top"),
                                 request.get_param_value("$skip"), zone));
    });
    route("POST", events, [this](const httplib::Request& request, httplib::Response& response) {
        if (!authorised(request, response)) return;
        nlohmann::json body;
        try {
            body = nlohmann::json::parse(request.body);
        } catch (const nlohmann::json::exception&) {
            return send_json(response, graph_error("BadRequest", "Unable to read JSON request payload."), 400);
        }
        std::string calendar_id = request.matches[1];
        {
            // The lock ends with this block because add_event and event take state_ themselves.
            // The calendar found here is still there afterwards, as no method removes one;
            // otherwise add_event would throw.
            std::lock_guard lock(state_);
            if (!find(calendar_id))
                return send_json(response, graph_error("ErrorItemNotFound", "The specified object was not found."), 404);
        }
        // A body that is not a JSON object has neither key and is refused here too, so the steps
        // below can treat it as an object.
        if (!body.contains("start") || !body.contains("end"))
            return send_json(response, graph_error("ErrorInvalidRequest", "An end time is required."), 400);
        // Both zone checks come before add_event, so a refused request leaves no event behind.
        if (!zones_taken(body, response)) return;
        const std::string zone = answer_zone(request, response);
        if (zone.empty()) return;
        // An id sent by the client is dropped so that add_event makes one. The organizer is set to
        // the user, whoever owns the calendar.
        body.erase("id");
        body["organizer"] = {{"emailAddress", {{"name", user_name}, {"address", user_address}}}};
        auto id = add_event(calendar_id, body);
        // The event is read back because add_event worked on its own copy, and `body` lacks the id
        // and the filled fields.
        send_json(response, in_zone(event(id), zone), 201);
    });
    route("GET", events + "/([^/]+)", [this](const httplib::Request& request, httplib::Response& response) {
        if (!authorised(request, response)) return;
        std::lock_guard lock(state_);
        calendar* in = nullptr;
        auto* found = find_event(request.matches[2], &in);
        // find_event looks through all calendars, so an event of another calendar than the one in
        // the address must be turned away here.
        if (!found || in->id != request.matches[1].str())
            return send_json(response, graph_error("ErrorItemNotFound", "The specified object was not found."), 404);
        const std::string zone = answer_zone(request, response);
        if (zone.empty()) return;
        send_json(response, in_zone(*found, zone));
    });

    const std::string one = "/v1.0/me/events/([^/]+)";
    route("GET", one, [this](const httplib::Request& request, httplib::Response& response) {
        if (!authorised(request, response)) return;
        std::lock_guard lock(state_);
        auto* found = find_event(request.matches[1]);
        if (!found) return send_json(response, graph_error("ErrorItemNotFound", "The specified object was not found."), 404);
        const std::string zone = answer_zone(request, response);
        if (zone.empty()) return;
        nlohmann::json event = in_zone(*found, zone);
        // The field is added to the copy that is sent; the stored event does not get it.
        if (!event.contains("isCancelled")) event["isCancelled"] = false;
        send_json(response, event);
    });
    route("PATCH", one, [this](const httplib::Request& request, httplib::Response& response) {
        if (!authorised(request, response)) return;
        nlohmann::json changes;
        try {
            changes = nlohmann::json::parse(request.body);
        } catch (const nlohmann::json::exception&) {
            return send_json(response, graph_error("BadRequest", "Unable to read JSON request payload."), 400);
        }
        std::lock_guard lock(state_);
        auto* found = find_event(request.matches[1]);
        if (!found) return send_json(response, graph_error("ErrorItemNotFound", "The specified object was not found."), 404);
        const std::string zone = answer_zone(request, response);
        if (zone.empty()) return;
        // This check and the one above precede the merge, so a refused PATCH changes nothing.
        if (!zones_taken(changes, response)) return;
        // Top-level fields are replaced whole: a new `location` drops the parts of the old one
        // that it does not name. Fields derived in add_event, such as type and
        // originalStartTimeZone, are not worked out again.
        for (auto& [key, value] : changes.items()) (*found)[key] = value;
        send_json(response, in_zone(*found, zone));
    });
    route("DELETE", one, [this](const httplib::Request& request, httplib::Response& response) {
        if (!authorised(request, response)) return;
        std::lock_guard lock(state_);
        for (auto& entry : calendars_)
            for (auto it = entry.events.begin(); it != entry.events.end(); ++it)
                if ((*it)["id"] == request.matches[1].str()) {
                    // erase makes `it` invalid, so the handler must return without another turn of
                    // the loop.
                    entry.events.erase(it);
                    response.status = 204;
                    return;
                }
        send_json(response, graph_error("ErrorItemNotFound", "The specified object was not found."), 404);
    });
    // The request's body is not read, so a comment sent with the answer has no effect.
    route("POST", one + "/accept", [this](const httplib::Request& request, httplib::Response& response) {
        if (!authorised(request, response)) return;
        answer_invitation(request.matches[1], "accept", response);
    });
    route("POST", one + "/decline", [this](const httplib::Request& request, httplib::Response& response) {
        if (!authorised(request, response)) return;
        answer_invitation(request.matches[1], "decline", response);
    });
}

}  // namespace fakes
