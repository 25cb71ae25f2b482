/*
 * Turns calendar and event operations into REST requests sent through api_, which shares the
 * credentials held here. Both list calls hand their query to every_page, which follows the page
 * tokens and merges the pages into one object. The single-event calls build their address from
 * events_of and make one request; get and insert also insist on a JSON object in return. An answer
 * of the wrong shape leaves as a cloud_error.
 */
#include "dalvo/cloud/google_calendar_client.hpp"

#include "dalvo/cloud/cloud_error.hpp"
#include "dalvo/cloud/page_trail.hpp"
#include "platform/config.hpp"
#include "platform/log.hpp"

namespace dalvo::cloud {

namespace http = platform::http;

namespace {

std::string trimmed_base(std::string base) {
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base;
}

}  // namespace

google_calendar_client::google_calendar_client(std::shared_ptr<google_credentials> credentials, std::string api_base,
                                               std::chrono::milliseconds timeout)
    : credentials_(credentials),
      base_(trimmed_base(api_base.empty() ? platform::config::get("google_api") : std::move(api_base))),
      api_("Google Calendar", credentials, timeout) {
    if (!credentials_) throw cloud_error("Google Calendar: no credentials");
}

// The id is encoded because it must stay a single path segment; a '/' or '#' inside it would
// otherwise change the address.
std::string google_calendar_client::events_of(const std::string& calendar_id) const {
    return base_ + "/calendars/" + http::url_encode(calendar_id) + "/events";
}

nlohmann::json google_calendar_client::every_page(const std::string& url, http::fields query,
                                                   const std::string& what, const list_call& how) {
    nlohmann::json all = nlohmann::json::object();
    auto items = nlohmann::json::array();
    std::optional<std::string> page;
    int pages = 0;
    page_trail trail(what);
    bool listed = true;
    std::optional<std::string> sync_token;
    do {
        // Each request starts again from the caller's query, so it carries at most one pageToken
        // instead of piling up those of earlier pages.
        auto ask = query;
        if (page) ask.emplace_back("pageToken", *page);
        // Only the first request gets answered_at; later pages pass null, so the value belongs to
        // the start of the listing.
        auto answer = api_.call({"GET", url, ask, std::nullopt, {}, how.retry}, pages == 0 ? how.answered_at : nullptr);
        if (!answer.is_object()) throw cloud_error(what + ": the answer is not an object");
        if (answer.contains("items")) {
            if (!answer["items"].is_array()) throw cloud_error(what + ": the items are not a list");
            for (auto& item : answer["items"]) items.push_back(std::move(item));
        } else {
            listed = false;
        }
        std::optional<std::string> next;
        if (answer.contains("nextPageToken") && answer["nextPageToken"].is_string())
            next = answer["nextPageToken"].get<std::string>();
        // Cleared on each page, so a token from an earlier page is dropped unless the last page
        // carries one too.
        sync_token.reset();
        if (answer.contains("nextSyncToken") && answer["nextSyncToken"].is_string())
            sync_token = answer["nextSyncToken"].get<std::string>();
        if (next) trail.next(*next);
        // The first page supplies the other fields of the result. It can be moved only here, after
        // both tokens were read from it; its items, already moved out, are replaced after the
        // loop.
        if (pages == 0) all = std::move(answer);
        page = next;
        ++pages;
    } while (page);
    all.erase("nextPageToken");
    // Only the last page of a list carries it: its presence marks the true end of the list.
    all.erase("nextSyncToken");
    if (sync_token) all["nextSyncToken"] = *sync_token;
    all["items"] = std::move(items);
    // One page without an items field makes this false, although the listing itself still
    // succeeds; an items field that is not a list throws instead.
    if (how.every_page_listed) *how.every_page_listed = listed;
    platform::log::get("cloud")->debug("{}: {} items in {} pages", what, all["items"].size(), pages);
    return all;
}

nlohmann::json google_calendar_client::calendar_list(const list_call& how, bool include_hidden) {
    http::fields query;
    if (include_hidden) query.emplace_back("showHidden", "true");
    return every_page(base_ + "/users/me/calendarList", query, "Google calendar list", how);
}

nlohmann::json google_calendar_client::events_list(const std::string& calendar_id,
                                                   const std::optional<std::string>& updated_min,
                                                   const list_call& how) {
    http::fields query;
    if (updated_min) query.emplace_back("updatedMin", *updated_min);
    return every_page(events_of(calendar_id), query, "Google events list", how);
}

nlohmann::json google_calendar_client::events_get(const std::string& calendar_id, const std::string& event_id) {
    auto item = api_.call({"GET", events_of(calendar_id) + "/" + http::url_encode(event_id), {}, std::nullopt, {}});
    if (!item.is_object()) throw cloud_error("Google events get: the answer is not an event");
    return item;
}

nlohmann::json google_calendar_client::events_insert(const std::string& calendar_id, const nlohmann::json& event,
                                                     const std::string& send_updates) {
    auto created = api_.call({"POST", events_of(calendar_id), {{"sendUpdates", send_updates}}, event, {}});
    if (!created.is_object()) throw cloud_error("Google events insert: the answer is not an event");
    return created;
}

nlohmann::json google_calendar_client::events_patch(const std::string& calendar_id, const std::string& event_id,
                                                    const nlohmann::json& changes, const std::string& send_updates) {
    return api_.call({"PATCH", events_of(calendar_id) + "/" + http::url_encode(event_id),
                      {{"sendUpdates", send_updates}}, changes, {}});
}

void google_calendar_client::events_delete(const std::string& calendar_id, const std::string& event_id) {
    std::string url = events_of(calendar_id) + "/" + http::url_encode(event_id);
    // Uses send for the raw response, so success is judged by the status alone and no JSON body is
    // needed.
    auto answer = api_.send({"DELETE", url, {}, std::nullopt, {}});
    if (!answer.ok()) throw refusal(answer, "Google Calendar: DELETE " + url);
}

}  // namespace dalvo::cloud
