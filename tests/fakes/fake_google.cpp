#include "fakes/fake_google.hpp"

#include <httplib.h>

#include "fakes/fake_time.hpp"

namespace fakes {

namespace {

nlohmann::json google_error(int code, const std::string& message) {
    return {{"error", {{"code", code}, {"message", message}, {"errors", {{{"reason", message}}}}}}};
}

// A list answer: the page of `items` (each already as JSON text) that `page_token` names, and the
// token of the next one. Built as text, so a long listing costs the fake little.
std::string page_of(const std::vector<const std::string*>& items, nlohmann::json head, const std::string& page_token,
                    int page_size) {
    size_t offset = 0;
    if (!page_token.empty()) offset = static_cast<size_t>(std::stoul(page_token.substr(page_token.find('-') + 1)));
    size_t end = std::min(items.size(), offset + static_cast<size_t>(page_size));
    if (end < items.size()) head["nextPageToken"] = "page-" + std::to_string(end);
    std::string body = head.dump();
    body.pop_back();  // the closing brace
    body += std::string(head.empty() ? "" : ",") + "\"items\":[";
    for (size_t i = offset; i < end; ++i) {
        if (i > offset) body += ',';
        body += *items[i];
    }
    return body + "]}";
}

void send_text(httplib::Response& response, std::string body) {
    response.status = 200;
    response.set_content(std::move(body), "application/json; charset=UTF-8");
}

}  // namespace

fake_google::fake_google() {
    serve();
    start();
}

fake_google::~fake_google() { stop(); }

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

void fake_google::add_calendar(const std::string& id, const std::string& summary) {
    std::lock_guard lock(state_);
    calendars_.push_back({id, summary, {}, {}});
}

void fake_google::remove_calendar(const std::string& id) {
    std::lock_guard lock(state_);
    std::erase_if(calendars_, [&](const calendar& entry) { return entry.id == id; });
}

fake_google::calendar* fake_google::find(const std::string& id) {
    for (auto& entry : calendars_)
        if (entry.id == id) return &entry;
    return nullptr;
}

const fake_google::calendar* fake_google::find(const std::string& id) const {
    return const_cast<fake_google*>(this)->find(id);
}

nlohmann::json* fake_google::find_item(calendar& in, const std::string& id) {
    for (auto& item : in.items)
        if (item.value("id", "") == id) return &item;
    return nullptr;
}

std::string fake_google::add_event(const std::string& calendar_id, nlohmann::json item) {
    std::lock_guard lock(state_);
    auto* target = find(calendar_id);
    if (!target) throw std::invalid_argument("the fake Google has no calendar " + calendar_id);
    if (!item.contains("id")) item["id"] = "event" + std::to_string(++next_id_) + random_text(6);
    if (!item.contains("updated")) item["updated"] = now_rfc3339();
    if (!item.contains("status")) item["status"] = "confirmed";
    item["kind"] = "calendar#event";
    target->items.push_back(item);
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
            if (found == codes_.end() || found->second != request.get_param_value("redirect_uri")) {
                send_json(response, {{"error", "invalid_grant"}, {"error_description", "Malformed auth code."}}, 400);
                return;
            }
            codes_.erase(found);  // a code works once
            refresh_tokens_.push_back("1//refresh-" + random_text(20));
            answer["refresh_token"] = refresh_tokens_.back();
        } else if (grant == "refresh_token") {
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
        bool since = request.has_param("updatedMin");
        long long from = since ? rfc3339_micros(request.get_param_value("updatedMin")) : 0;
        if (since && from < 0) return send_json(response, google_error(400, "Bad Request"), 400);
        std::vector<const std::string*> chosen;
        for (size_t i = 0; i < in->items.size(); ++i) {
            const auto& item = in->items[i];
            if (since && rfc3339_micros(item.value("updated", "")) < from) continue;
            // Deleted items come only in a listing of changes, as Google sends them.
            if (!since && item.value("status", "") == "cancelled") continue;
            if (in->texts[i].empty()) in->texts[i] = item.dump();
            chosen.push_back(&in->texts[i]);
        }
        send_text(response, page_of(chosen, {{"kind", "calendar#events"}, {"summary", in->summary}},
                                    request.get_param_value("pageToken"), page_size_));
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
            std::lock_guard lock(state_);
            if (!find(calendar_id)) return send_json(response, google_error(404, "Not Found"), 404);
        }
        if (!item.contains("start") || !item.contains("end"))
            return send_json(response, google_error(400, "Missing end time."), 400);
        item.erase("id");
        item["organizer"] = {{"email", calendar_id}, {"self", true}};
        item["creator"] = item["organizer"];
        auto id = add_event(calendar_id, item);
        send_json(response, event(calendar_id, id));
    });

    const std::string one = events + "/([^/]+)";
    route("GET", one, [this](const httplib::Request& request, httplib::Response& response) {
        if (!authorised(request, response)) return;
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
        for (auto& [key, value] : changes.items()) (*item)[key] = value;
        (*item)["updated"] = now_rfc3339();
        in->texts[static_cast<size_t>(item - in->items.data())].clear();
        send_json(response, *item);
    });
    route("DELETE", one, [this](const httplib::Request& request, httplib::Response& response) {
        if (!authorised(request, response)) return;
        std::lock_guard lock(state_);
        auto* in = find(request.matches[1]);
        auto* item = in ? find_item(*in, request.matches[2]) : nullptr;
        if (!item) return send_json(response, google_error(404, "Not Found"), 404);
        if (item->value("status", "") == "cancelled")
            return send_json(response, google_error(410, "Resource has been deleted"), 410);
        // Google keeps a deleted item as a cancelled stub, listed among later changes.
        *item = {{"kind", "calendar#event"}, {"id", (*item)["id"]}, {"status", "cancelled"}, {"updated", now_rfc3339()}};
        in->texts[static_cast<size_t>(item - in->items.data())].clear();
        response.status = 204;
    });
}

}  // namespace fakes
