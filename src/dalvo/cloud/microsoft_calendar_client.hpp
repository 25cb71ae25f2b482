// A Microsoft account's calendars through Microsoft Graph: the calendars, one calendar by name with
// its owner, a calendar's events (series not expanded), one event by id, and new, saved, deleted,
// accepted and declined events. Starts come in the machine's local zone.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "dalvo/cloud/json_api.hpp"
#include "dalvo/cloud/microsoft_oauth.hpp"
#include "dalvo/cloud/outlook_event.hpp"
#include "dalvo/cloud/textbackend.hpp"

namespace dalvo::cloud {

class microsoft_calendar_client {
public:
    struct options {
        std::string login_base;  // empty: the microsoft_login setting
        std::string graph_base;  // empty: the graph_api setting
        std::string local_zone;  // empty: the machine's zone
        std::chrono::milliseconds timeout = default_timeout;
    };

    // `credentials`: (application id, client secret); the token lives in `store`.
    microsoft_calendar_client(std::pair<std::string, std::string> credentials, std::shared_ptr<textbackend> store);
    microsoft_calendar_client(std::pair<std::string, std::string> credentials, std::shared_ptr<textbackend> store,
                              options settings);

    // The sign-in: authorization address and state, token request.
    microsoft_connection& connection() { return *connection_; }
    std::shared_ptr<textbackend> store() const { return connection_->store(); }

    std::vector<outlook_calendar> calendars(const retry_policy& retry = {});
    // The first calendar of that name; throws cloud_error when there is none.
    outlook_calendar calendar(const std::string& name);
    // Every event of the calendar, a series once (its occurrences not expanded), all pages. An
    // event that cannot be read is logged and left out; its id is still listed. A list whose next
    // links come round again, or run past `page_trail::most_pages`, fails.
    outlook_listing list_events(const outlook_calendar& calendar, const retry_policy& retry = {});
    std::vector<outlook_event> events(const outlook_calendar& calendar);
    // None when the calendar has no event of that id.
    std::optional<outlook_event> event(const outlook_calendar& calendar, const std::string& id);
    // The signed-in account's own id, as Graph names the user.
    std::string account_id(const retry_policy& retry = {});
    // A direct read of the event `id` in whichever calendar of the account holds it: false when
    // Graph answers that there is none (404, 410) or holds it cancelled. Throws cloud_error on any
    // other failure, which tells nothing.
    bool event_exists(const std::string& id, const retry_policy& retry = {});

    // An unsaved event in `calendar`; save() creates it.
    outlook_event new_event(const outlook_calendar& calendar) const;
    // Creates the event when it has no id yet, else sends what changed since it was read.
    // Afterwards the event holds what Graph answered (id and iCal UID included).
    void save(outlook_event& event);
    void delete_event(const outlook_event& event);
    void accept(const outlook_event& event);
    void decline(const outlook_event& event);

    const std::string& local_zone() const { return zone_; }

private:
    std::string event_url(const outlook_event& event) const;
    platform::http::fields zone_header() const;
    void answer_invitation(const outlook_event& event, const std::string& answer);

    std::shared_ptr<microsoft_connection> connection_;
    std::string graph_;
    std::string zone_;
    json_api api_;
};

}  // namespace dalvo::cloud
