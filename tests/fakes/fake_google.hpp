// A fake Google: the OAuth 2.0 token endpoint and Calendar API v3 (calendar list, events list with
// updatedMin and pages, get, insert, patch, delete), with calendars, events, attendees and tokens
// kept in memory. The last page of every list carries `nextSyncToken`, as Google documents it. Series are items with `recurrence` lines; an occurrence moved or deleted on its
// own is an item of its own, with the id "<series id>_<original start in UTC, basic form>", its
// `recurringEventId` and `originalStartTime`, as Google lists them; deleting a series cancels them
// too. A list of changes since a time older than Google keeps changes for is refused with 410
// Gone.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fakes/fake_server.hpp"

namespace fakes {

class fake_google : public fake_server {
public:
    fake_google();
    ~fake_google() override;

    std::string auth_uri() const { return address() + "/o/oauth2/auth"; }  // not served: the browser's page
    std::string token_uri() const { return address() + "/token"; }
    std::string api_base() const { return address() + "/calendar/v3"; }

    // The registered web client; the token endpoint refuses any other.
    const std::string client_id = "123456789012-fakeclient.apps.googleusercontent.com";
    const std::string client_secret = "fake-google-client-secret";

    // A code that the token endpoint exchanges once, for a sign-in with this redirect address.
    std::string issue_code(const std::string& redirect_uri);
    // A refresh token as a past sign-in would have left it.
    std::string issue_refresh_token();
    void revoke_refresh_tokens();
    // The lifetime given with new access tokens (default 3600 s).
    void set_token_lifetime(int seconds);

    void add_calendar(const std::string& id, const std::string& summary);
    // The account no longer holds the calendar (unsubscribed): it is neither listed nor served.
    void remove_calendar(const std::string& id);
    // Stores the item (given `id` and `updated` kept, else made) and returns its id.
    std::string add_event(const std::string& calendar_id, nlohmann::json item);
    // The stored item; null when there is none.
    nlohmann::json event(const std::string& calendar_id, const std::string& event_id) const;
    std::vector<nlohmann::json> events(const std::string& calendar_id) const;
    // Items per page of a list answer (default 250).
    void set_page_size(int size);
    // From now on every events list of the calendar runs in a circle: each page holds the first
    // page's items and names a next page, "circle-A", "circle-B", "circle-A", ... for ever.
    void circle_pages(const std::string& calendar_id);
    // From now on (until called with `cut` false) every events list of the calendar ends after its
    // first page: that page names no next page and carries no `nextSyncToken`, although more
    // items follow.
    void cut_pages(const std::string& calendar_id, bool cut = true);

    // As the user would in Google Calendar, one occurrence of a series on its own: moved to
    // `start` (a `start` map), or deleted, which leaves a cancelled stub (also of an occurrence moved
    // before). `original_start` is the occurrence's start in the series: a UTC time text
    // ("2099-03-13T19:00:00Z") or a date. Both return the occurrence's id.
    std::string move_occurrence(const std::string& calendar_id, const std::string& series_id,
                                const std::string& original_start, const nlohmann::json& start);
    std::string cancel_occurrence(const std::string& calendar_id, const std::string& series_id,
                                  const std::string& original_start);
    // As Google's move: the event goes to the calendar `to` with its id, and leaves a cancelled
    // stub in `from`.
    void move_event(const std::string& from, const std::string& event_id, const std::string& to);
    // Changes from before `time` (a UTC time text) are forgotten: a list with an earlier updatedMin
    // answers 410 Gone. Empty: every change is kept (the default).
    void forget_changes_before(const std::string& time);

private:
    struct calendar {
        std::string id;
        std::string summary;
        std::vector<nlohmann::json> items;
        std::vector<std::string> texts;  // each item as sent, made when first listed; empty: stale
        bool circled = false;            // see circle_pages
        bool cut = false;                // see cut_pages
    };
    calendar* find(const std::string& id);
    const calendar* find(const std::string& id) const;
    nlohmann::json* find_item(calendar& in, const std::string& id);
    // Under `state_`: the cancelled stub of the occurrence `id` of a series of `in`; false when
    // `id` names no occurrence of a series there.
    bool cancel_instance(calendar& in, const std::string& id);
    void serve();

    std::vector<calendar> calendars_;
    std::map<std::string, std::string> codes_;  // code -> redirect address
    std::vector<std::string> refresh_tokens_;
    int lifetime_ = 3600;
    int page_size_ = 250;
    unsigned long next_id_ = 0;
    long long forgotten_before_ = -1;  // microseconds; -1: nothing forgotten
};

}  // namespace fakes
