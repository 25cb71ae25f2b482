/*
 * Answers token and calendar requests from vectors in memory, which the test-side methods fill and
 * change under the same mutex, `state_`. Every calendar keeps `items` and `texts` in step by
 * index: a change to an item empties its text, and the next events list that includes the item
 * serialises it again. Deleting or moving an event away overwrites it with a cancelled stub
 * carrying a new `updated` time, which is how a later list of changes reports it. add_event and
 * event lock `state_` themselves, so code that calls them first lets go of its own lock.
 */
#include "fakes/fake_google.hpp"

#include <httplib.h>

#include "fakes/fake_time.hpp"

namespace fakes {

namespace {

// The message serves as the `reason` too, so a caller supplies one text for both.
nlohmann::json google_error(int code, const std::string& message) {
    return {{"error", {{"code", code}, {"message", message}, {"errors", {{{"reason", message}}}}}}};
}

// A list answer: the page of `items` (each already as JSON text) that `page_token` names, and the
// token of the next one; the last page carries a sync token instead, as Google's does. Built as
// text, so a long listing costs the fake little. `cut`: the page names no next page and carries
// no sync token, as a service that ends a list early would.
std::string page_of(const std::vector<const std::string*>& items, nlohmann::json head, const std::string& page_token,
                    int page_size, bool cut = false) {
    // The number after the dash is the index of the page's first item. With 600 items and a page
    // size of 250 the pages start at 0, 250 and 500; the first two name "page-250" and "page-500",
    // and the last carries "sync-600". An offset past the end gives an empty last page.
    size_t offset = 0;
    if (!page_token.empty()) offset = static_cast<size_t>(std::stoul(page_token.substr(page_token.find('-') + 1)));
    size_t end = std::min(items.size(), offset + static_cast<size_t>(page_size));
    if (cut)
        ;
    else if (end < items.size())
        head["nextPageToken"] = "page-" + std::to_string(end);
    else
        head["nextSyncToken"] = "sync-" + std::to_string(items.size());
    // The items are spliced into the dumped head: without its closing brace it stays open for one
    // more member, and the comma is left out when the head had none. The final "]}" closes both
    // the list and the object.
    std::string body = head.dump();
    body.pop_back();  // the closing brace
    body += std::string(head.empty() ? "" : ",") + "\"items\":[";
    for (size_t i = offset; i < end; ++i) {
        if (i > offset) body += ',';
        body += *items[i];
    }
    return body + "]}";
}

// "2099-03-13T19:00:00Z" as Google writes it in an occurrence's id: "20990313T190000Z".
std::string basic_form(const std::string& time) {
    // A plain date goes through the same way: "2099-03-13" becomes "20990313". cancel_instance
    // reverses both forms, so the two must change together.
    std::string basic;
    for (char c : time)
        if (c != '-' && c != ':') basic += c;
    return basic;
}

// A text without a 'T' is a date, as for an all-day event, and goes under `date` instead of
// `dateTime`.
nlohmann::json original_start_of(const std::string& time) {
    if (time.find('T') == std::string::npos) return {{"date", time}};
    return {{"dateTime", time}};
}

void send_text(httplib::Response& response, std::string body) {
    response.status = 200;
    response.set_content(std::move(body), "application/json; charset=UTF-8");
}

}  // namespace

// The routes are registered before the server starts, so no request can arrive ahead of its
// handler.
fake_google::fake_google() {
    serve();
    start();
}

// The handlers capture `this` and use the members of this class, so the server is stopped here,
// before those members are destroyed.
fake_google::~fake_google() { stop(); }

// The redirect address is stored with the code because the token endpoint demands the same one
// when the code is exchanged.
std::string fake_google::issue_code(const std::string& redirect_uri) {
    std::lock_guard lock(state_);
    std::string code = "4/code-" + random_text(20);
    codes_[code] = redirect_uri;
    return code;
}

std::string fake_google::issue_refresh_token() {
    std::lock_guard lock(state_);
    refresh_tokens_.push_back("1//refresh-" + random_text(20));
    return refresh_tokens_.back();
}

// Only later refreshes are affected: they get "invalid_grant". Access tokens already handed out
// are not touched here.
void fake_google::revoke_refresh_tokens() {
    std::lock_guard lock(state_);
    refresh_tokens_.clear();
}

void fake_google::set_token_lifetime(int seconds) {
    std::lock_guard lock(state_);
    lifetime_ = seconds;
}

void fake_google::set_page_size(int size) {
    std::lock_guard lock(state_);
    page_size_ = size;
}

void fake_google::circle_pages(const std::string& calendar_id) {
    std::lock_guard lock(state_);
    if (auto* in = find(calendar_id)) in->circled = true;
}

void fake_google::cut_pages(const std::string& calendar_id, bool cut) {
    std::lock_guard lock(state_);
    if (auto* in = find(calendar_id)) in->cut = cut;
}

void fake_google::add_calendar(const std::string& id, const std::string& summary) {
    std::lock_guard lock(state_);
    calendars_.push_back({id, summary, {}, {}});
}

void fake_google::remove_calendar(const std::string& id) {
    std::lock_guard lock(state_);
    std::erase_if(calendars_, [&](const calendar& entry) { return entry.id == id; });
}

// The pointer leads into `calendars_`, so it may be used only while `state_` is held and no
// calendar is added or removed. Null means that no calendar has the id.
fake_google::calendar* fake_google::find(const std::string& id) {
    for (auto& entry : calendars_)
        if (entry.id == id) return &entry;
    return nullptr;
}

// Borrows the search of the other overload, which changes nothing, so the cast does not lead to a
// write.
const fake_google::calendar* fake_google::find(const std::string& id) const {
    return const_cast<fake_google*>(this)->find(id);
}

// Callers subtract `items.data()` from the result to find the matching entry of `texts`, so it has
// to point into the vector itself and is void once items are added or erased.
nlohmann::json* fake_google::find_item(calendar& in, const std::string& id) {
    for (auto& item : in.items)
        if (item.value("id", "") == id) return &item;
    return nullptr;
}

std::string fake_google::add_event(const std::string& calendar_id, nlohmann::json item) {
    std::lock_guard lock(state_);
    auto* target = find(calendar_id);
    if (!target) throw std::invalid_argument("the fake Google has no calendar " + calendar_id);
    // The counter alone keeps generated ids apart; the random tail merely varies them. A given id
    // is not compared with those present, which is why move_occurrence erases its earlier item
    // before adding the new one.
    if (!item.contains("id")) item["id"] = "event" + std::to_string(++next_id_) + random_text(6);
    if (!item.contains("updated")) item["updated"] = now_rfc3339();
    if (!item.contains("status")) item["status"] = "confirmed";
    item["kind"] = "calendar#event";
    target->items.push_back(item);
    // An empty text is added along with the item, keeping both vectors the same length and marking
    // the text as not yet made.
    target->texts.emplace_back();
    return item["id"].get<std::string>();
}

nlohmann::json fake_google::event(const std::string& calendar_id, const std::string& event_id) const {
    std::lock_guard lock(state_);
    auto* in = find(calendar_id);
    if (!in) return nullptr;
    for (const auto& item : in->items)
        if (item.value("id", "") == event_id) return item;
    return nullptr;
}

std::vector<nlohmann::json> fake_google::events(const std::string& calendar_id) const {
    std::lock_guard lock(state_);
    auto* in = find(calendar_id);
    return in ? in->items : std::vector<nlohmann::json>{};
}

std::string fake_google::move_occurrence(const std::string& calendar_id, const std::string& series_id,
                                         const std::string& original_start, const nlohmann::json& start) {
    // Works on a copy of the series, so the series itself stays as it was. For the series "abc"
    // and "2099-03-13T19:00:00Z" the new item's id is "abc_20990313T190000Z".
    nlohmann::json series = event(calendar_id, series_id);
    if (series.is_null()) throw std::invalid_argument("the fake Google has no series " + series_id);
    const std::string id = series_id + "_" + basic_form(original_start);
    {
        // An earlier move or cancellation of the same occurrence is taken out first. Erasing
        // shifts the items behind it, so the old texts no longer match by index and all of them
        // are emptied. The block ends the lock before add_event takes it again.
        std::lock_guard lock(state_);
        auto* in = find(calendar_id);
        std::erase_if(in->items, [&](const nlohmann::json& item) { return item.value("id", "") == id; });
        in->texts.resize(in->items.size());
        for (auto& text : in->texts) text.clear();
    }
    nlohmann::json moved = series;
    // Without `recurrence` the copy is a single event rather than a second series. Dropping
    // `updated` makes add_event stamp the present time, so a list of changes picks the move up.
    moved.erase("recurrence");
    moved.erase("updated");
    moved["id"] = id;
    moved["recurringEventId"] = series_id;
    moved["originalStartTime"] = original_start_of(original_start);
    moved["start"] = start;
    moved["end"] = start;
    return add_event(calendar_id, moved);
}

void fake_google::move_event(const std::string& from, const std::string& event_id, const std::string& to) {
    nlohmann::json item = event(from, event_id);
    if (item.is_null()) throw std::invalid_argument("the fake Google has no event " + event_id);
    {
        std::lock_guard lock(state_);
        calendar* in = find(from);
        nlohmann::json* there = find_item(*in, event_id);
        *there = {{"kind", "calendar#event"}, {"id", event_id}, {"status", "cancelled"}, {"updated", now_rfc3339()}};
        // The stub took the item's place, so the index still holds and only this one text is
        // stale.
        in->texts[static_cast<size_t>(there - in->items.data())].clear();
    }
    // The copied event would otherwise keep its old time and could be missed by a list of changes
    // for the calendar it arrives in.
    item.erase("updated");
    add_event(to, item);
}

std::string fake_google::cancel_occurrence(const std::string& calendar_id, const std::string& series_id,
                                           const std::string& original_start) {
    // cancel_instance also refuses a series that has no `recurrence` or is itself cancelled, and a
    // start in neither of the two accepted forms; each of these ends in the same exception.
    const std::string id = series_id + "_" + basic_form(original_start);
    std::lock_guard lock(state_);
    auto* in = find(calendar_id);
    if (!in || !cancel_instance(*in, id)) throw std::invalid_argument("the fake Google has no series " + series_id);
    return id;
}

bool fake_google::cancel_instance(calendar& in, const std::string& id) {
    // The last underscore is the divider, since a series id may contain others:
    // "my_series_20990313" splits into "my_series" and "20990313". The time is checked for its
    // form only, not against the recurrence rule.
    const auto mark = id.rfind('_');
    if (mark == std::string::npos) return false;
    const std::string series_id = id.substr(0, mark);
    const nlohmann::json* series = find_item(in, series_id);
    if (!series || !series->contains("recurrence") || series->value("status", "") == "cancelled") return false;
    const std::string basic = id.substr(mark + 1);
    std::string original;
    // Eight characters are a date: "20990313" becomes "2099-03-13". Sixteen with 'T' and 'Z' in
    // place are a UTC time: "20990313T190000Z" becomes "2099-03-13T19:00:00Z". Anything else is
    // not an occurrence id.
    if (basic.size() == 8) {
        original = basic.substr(0, 4) + "-" + basic.substr(4, 2) + "-" + basic.substr(6, 2);
    } else if (basic.size() == 16 && basic[8] == 'T' && basic[15] == 'Z') {
        original = basic.substr(0, 4) + "-" + basic.substr(4, 2) + "-" + basic.substr(6, 2) + "T" + basic.substr(9, 2) +
                   ":" + basic.substr(11, 2) + ":" + basic.substr(13, 2) + "Z";
    } else {
        return false;
    }
    nlohmann::json stub = {{"kind", "calendar#event"},
                           {"id", id},
                           {"status", "cancelled"},
                           {"recurringEventId", series_id},
                           {"originalStartTime", original_start_of(original)},
                           {"updated", now_rfc3339()}};
    // An occurrence moved before already has an item, which is overwritten so that its id stays
    // unique. Otherwise the stub is appended, which can reallocate `items`; `series` must not be
    // used after that.
    if (nlohmann::json* moved = find_item(in, id)) {
        *moved = stub;
        in.texts[static_cast<size_t>(moved - in.items.data())].clear();
    } else {
        in.items.push_back(stub);
        in.texts.emplace_back();
    }
    return true;
}

void fake_google::forget_changes_before(const std::string& time) {
    std::lock_guard lock(state_);
    // With -1 the 410 check in the events list cannot succeed, because an `updatedMin` that parses
    // to a negative value has already been answered with 400.
    forgotten_before_ = time.empty() ? -1 : rfc3339_micros(time);
}

// In the patterns the first group is the calendar id and the second the event id. Every calendar
// handler asks `authorised` before it takes `state_` and stops if that says no, leaving the
// response as `authorised` set it.
void fake_google::serve() {
    route("POST", "/token", [this](const httplib::Request& request, httplib::Response& response) {
        std::lock_guard lock(state_);
        if (request.get_param_value("client_id") != client_id ||
            request.get_param_value("client_secret") != client_secret) {
            send_json(response, {{"error", "invalid_client"}, {"error_description", "The OAuth client was not found."}},
                      401);
            return;
        }
        std::string grant = request.get_param_value("grant_type");
        nlohmann::json answer = {{"expires_in", lifetime_},
                                 {"token_type", "Bearer"},
                                 {"scope", "https://www.googleapis.com/auth/calendar"}};
        if (grant == "authorization_code") {
            auto found = codes_.find(request.get_param_value("code"));
            // An unknown code and a wrong redirect address get the same answer. A failed try does
            // not use the code up, since it is erased only after this check.
            if (found == codes_.end() || found->second != request.get_param_value("redirect_uri")) {
                send_json(response, {{"error", "invalid_grant"}, {"error_description", "Malformed auth code."}}, 400);
                return;
            }
            codes_.erase(found);  // a code works once
            refresh_tokens_.push_back("1//refresh-" + random_text(20));
            answer["refresh_token"] = refresh_tokens_.back();
        } else if (grant == "refresh_token") {
            // A refresh leaves the token in the list, so it can be used again, and the answer
            // holds no new `refresh_token`: the client has to keep the one it has.
            auto token = request.get_param_value("refresh_token");
            if (std::find(refresh_tokens_.begin(), refresh_tokens_.end(), token) == refresh_tokens_.end()) {
                send_json(response, {{"error", "invalid_grant"}, {"error_description", "Token has been expired or revoked."}},
                          400);
                return;
            }
        } else {
            send_json(response, {{"error", "unsupported_grant_type"}}, 400);
            return;
        }
        answer["access_token"] = issue_access_token();
        send_json(response, answer);
    });

    route("GET", "/calendar/v3/users/me/calendarList", [this](const httplib::Request& request, httplib::Response& response) {
        if (!authorised(request, response)) return;
        std::lock_guard lock(state_);
        std::vector<nlohmann::json> entries;
        for (const auto& entry : calendars_)
            entries.push_back({{"kind", "calendar#calendarListEntry"},
                               {"id", entry.id},
                               {"summary", entry.summary},
                               {"accessRole", "owner"}});
        std::vector<std::string> texts;
        for (const auto& entry : entries) texts.push_back(entry.dump());
        // The pointers are taken in a loop of their own, once `texts` is complete; taken while it
        // was still growing, they could be left dangling by a reallocation.
        std::vector<const std::string*> listed;
        for (const auto& text : texts) listed.push_back(&text);
        send_text(response, page_of(listed, {{"kind", "calendar#calendarList"}}, request.get_param_value("pageToken"),
                                    page_size_));
    });

    const std::string events = "/calendar/v3/calendars/([^/]+)/events";
    route("GET", events, [this](const httplib::Request& request, httplib::Response& response) {
        if (!authorised(request, response)) return;
        std::lock_guard lock(state_);
        auto* in = find(request.matches[1]);
        if (!in) return send_json(response, google_error(404, "Not Found"), 404);
        // Without `updatedMin` this is a full listing and `from` is not used. With it, a time that
        // cannot be parsed gives 400 and one older than `forgotten_before_` gives 410, which tells
        // the client to start over with a full listing.
        bool since = request.has_param("updatedMin");
        long long from = since ? rfc3339_micros(request.get_param_value("updatedMin")) : 0;
        if (since && from < 0) return send_json(response, google_error(400, "Bad Request"), 400);
        if (since && from < forgotten_before_) {
            nlohmann::json gone = {
                {"error",
                 {{"errors", {{{"domain", "calendar"},
                               {"reason", "updatedMinTooLongAgo"},
                               {"message", "The requested minimum modification time lies too far in the past."}}}},
                  {"code", 410},
                  {"message", "The requested minimum modification time lies too far in the past."}}}};
            return send_json(response, gone, 410);
        }
        std::vector<const std::string*> chosen;
        for (size_t i = 0; i < in->items.size(); ++i) {
            const auto& item = in->items[i];
            // The bound is inclusive: an item updated exactly at `from` is listed.
            if (since && rfc3339_micros(item.value("updated", "")) < from) continue;
            // Deleted items come only in a listing of changes, as Google sends them, but for the
            // cancelled occurrences of a series, which every listing that does not expand series
            // holds.
            if (!since && item.value("status", "") == "cancelled" && !item.contains("recurringEventId")) continue;
            // Serialised only when stale, so repeated listings reuse the text. The pointer stays
            // good because nothing resizes `texts` while the lock is held here.
            if (in->texts[i].empty()) in->texts[i] = item.dump();
            chosen.push_back(&in->texts[i]);
        }
        nlohmann::json head = {{"kind", "calendar#events"}, {"summary", in->summary}};
        if (in->circled) {
            // The first request, with no token, is sent on to "circle-A", that one to "circle-B",
            // and that one back to "circle-A".
            head["nextPageToken"] = request.get_param_value("pageToken") == "circle-A" ? "circle-B" : "circle-A";
            // The list is trimmed to the first page here, and page_of gets an empty token because
            // "circle-A" holds no number to parse. The page size of one more than the items lets
            // them all fit, and `cut` keeps page_of from adding a sync token beside the next page
            // set above.
            chosen.resize(std::min(chosen.size(), static_cast<size_t>(page_size_)));
            return send_text(response, page_of(chosen, head, "", static_cast<int>(chosen.size()) + 1, true));
        }
        send_text(response, page_of(chosen, head, request.get_param_value("pageToken"), page_size_, in->cut));
    });
    route("POST", events, [this](const httplib::Request& request, httplib::Response& response) {
        if (!authorised(request, response)) return;
        nlohmann::json item;
        try {
            item = nlohmann::json::parse(request.body);
        } catch (const nlohmann::json::exception&) {
            return send_json(response, google_error(400, "Parse Error"), 400);
        }
        std::string calendar_id = request.matches[1];
        {
            // The calendar is looked up here so that an unknown one gives a 404 rather than the
            // exception of add_event. The lock covers this check alone, as add_event and event
            // below each take it.
            std::lock_guard lock(state_);
            if (!find(calendar_id)) return send_json(response, google_error(404, "Not Found"), 404);
        }
        // Either missing field gives this answer, and so does valid JSON that is not an object, as
        // it contains neither.
        if (!item.contains("start") || !item.contains("end"))
            return send_json(response, google_error(400, "Missing end time."), 400);
        // An id sent by the client is dropped, so add_event always makes one for an inserted
        // event.
        item.erase("id");
        item["organizer"] = {{"email", calendar_id}, {"self", true}};
        item["creator"] = item["organizer"];
        auto id = add_event(calendar_id, item);
        send_json(response, event(calendar_id, id));
    });

    const std::string one = events + "/([^/]+)";
    route("GET", one, [this](const httplib::Request& request, httplib::Response& response) {
        if (!authorised(request, response)) return;
        // A cancelled stub is still an item, so asking for a deleted event by id returns the stub
        // with its status, not a 404.
        auto item = event(request.matches[1], request.matches[2]);
        if (item.is_null()) return send_json(response, google_error(404, "Not Found"), 404);
        send_json(response, item);
    });
    route("PATCH", one, [this](const httplib::Request& request, httplib::Response& response) {
        if (!authorised(request, response)) return;
        nlohmann::json changes;
        try {
            changes = nlohmann::json::parse(request.body);
        } catch (const nlohmann::json::exception&) {
            return send_json(response, google_error(400, "Parse Error"), 400);
        }
        std::lock_guard lock(state_);
        auto* in = find(request.matches[1]);
        auto* item = in ? find_item(*in, request.matches[2]) : nullptr;
        if (!item || item->value("status", "") == "cancelled") return send_json(response, google_error(404, "Not Found"), 404);
        // Each top-level key replaces the stored value whole, with no merging inside it: a patch
        // with one attendee leaves just that attendee. `updated` is set afterwards, so a value in
        // the body does not last.
        for (auto& [key, value] : changes.items()) (*item)[key] = value;
        (*item)["updated"] = now_rfc3339();
        in->texts[static_cast<size_t>(item - in->items.data())].clear();
        send_json(response, *item);
    });
    route("DELETE", one, [this](const httplib::Request& request, httplib::Response& response) {
        if (!authorised(request, response)) return;
        std::lock_guard lock(state_);
        auto* in = find(request.matches[1]);
        // An item of its own is looked for first. Only when there is none is the id read as an
        // occurrence of a series, which cancel_instance then records as a new stub.
        auto* item = in ? find_item(*in, request.matches[2]) : nullptr;
        // An occurrence of a series may be deleted by its id alone.
        if (!item && in && cancel_instance(*in, request.matches[2])) {
            response.status = 204;
            return;
        }
        if (!item) return send_json(response, google_error(404, "Not Found"), 404);
        // A second deletion gets 410, while an id never stored gets the 404 above.
        if (item->value("status", "") == "cancelled")
            return send_json(response, google_error(410, "Resource has been deleted"), 410);
        // Google keeps a deleted item as a cancelled stub, listed among later changes.
        nlohmann::json stub = {{"kind", "calendar#event"}, {"id", (*item)["id"]}, {"status", "cancelled"},
                               {"updated", now_rfc3339()}};
        // For an occurrence these two keys tie the stub to its series, and `recurringEventId` is
        // what keeps it in full listings, where other cancelled items are left out.
        for (const char* key : {"recurringEventId", "originalStartTime"})
            if (item->contains(key)) stub[key] = (*item)[key];
        const nlohmann::json series_id = (*item)["id"];
        *item = std::move(stub);
        in->texts[static_cast<size_t>(item - in->items.data())].clear();
        // A deleted series takes its moved occurrences with it.
        for (size_t i = 0; i < in->items.size(); ++i) {
            nlohmann::json& occurrence = in->items[i];
            // An item outside any series yields null here, which never equals an id. Occurrences
            // already cancelled are passed over and keep their earlier `updated` time.
            if (occurrence.value("recurringEventId", nlohmann::json()) != series_id ||
                occurrence.value("status", "") == "cancelled")
                continue;
            // The new object is built in full before the assignment, so the id and original start
            // are read from the old item while it still exists.
            occurrence = {{"kind", "calendar#event"},         {"id", occurrence["id"]},
                          {"status", "cancelled"},            {"updated", now_rfc3339()},
                          {"recurringEventId", series_id},    {"originalStartTime", occurrence["originalStartTime"]}};
            in->texts[i].clear();
        }
        response.status = 204;
    });
}

}  // namespace fakes
