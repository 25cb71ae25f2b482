// Google Calendar API v3, as the sign-in, the picker, the pull, event creation and deletion and
// the sending back of attendees call it. Items are Google's JSON as sent. List calls follow every
// page and answer {"items": [...]} with the items of all pages, and with the `nextSyncToken` of
// the last page when it carried one (Google marks the true end of a list so); a list whose pages
// come round again or run past `page_trail::most_pages` fails.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "dalvo/cloud/google_oauth.hpp"
#include "dalvo/cloud/json_api.hpp"

namespace dalvo::cloud {

class google_calendar_client {
public:
    // `api_base` empty: the google_api setting.
    explicit google_calendar_client(std::shared_ptr<google_credentials> credentials, std::string api_base = {},
                                    std::chrono::milliseconds timeout = default_timeout);

    // `include_hidden`: also the calendars hidden from Google's own list (still subscribed).
    nlohmann::json calendar_list(const list_call& how = {}, bool include_hidden = false);
    // `updated_min`: a UTC time text ending in "Z"; only items changed since then, deleted ones
    // among them as stubs with the status "cancelled".
    nlohmann::json events_list(const std::string& calendar_id,
                               const std::optional<std::string>& updated_min = std::nullopt,
                               const list_call& how = {});
    nlohmann::json events_get(const std::string& calendar_id, const std::string& event_id);
    // Returns the created event.
    nlohmann::json events_insert(const std::string& calendar_id, const nlohmann::json& event,
                                 const std::string& send_updates);
    nlohmann::json events_patch(const std::string& calendar_id, const std::string& event_id,
                                const nlohmann::json& changes, const std::string& send_updates = "all");
    void events_delete(const std::string& calendar_id, const std::string& event_id);

    std::shared_ptr<google_credentials> credentials() const { return credentials_; }

private:
    std::string events_of(const std::string& calendar_id) const;
    nlohmann::json every_page(const std::string& url, platform::http::fields query, const std::string& what,
                              const list_call& how);

    std::shared_ptr<google_credentials> credentials_;
    std::string base_;
    json_api api_;
};

}  // namespace dalvo::cloud
