// A fake Microsoft: the OAuth 2.0 token endpoint of the sign-in and the Graph calendars (calendars,
// events of a calendar, one event, create, update, delete, accept, decline), with calendars,
// events, attendees and tokens kept in memory. Starts are stored as given (in UTC, an IANA zone or
// a Windows zone name) and answered as Graph does: in the zone that the request's
// `Prefer: outlook.timezone` names, else in UTC; all-day events keep their date. Graph takes only a
// listed set of zone names there; the fake takes UTC, the Windows names and the IANA zone each of
// them stands for, and refuses any other name with 400. The start and end of an event created or
// updated must name UTC or a Windows zone, as Graph documents them; any other name is refused
// with 400 too. A series is a `seriesMaster` with its
// recurrence pattern and range, listed once. Each fake is one account, known by `user_id` (the
// `id` of /me); a second fake is a second account.
#pragma once

#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fakes/fake_server.hpp"

namespace fakes {

class fake_microsoft : public fake_server {
public:
    fake_microsoft();
    ~fake_microsoft() override;

    std::string login_base() const { return address() + "/common"; }
    std::string graph_base() const { return address() + "/v1.0"; }

    // The registered application; the token endpoint refuses any other.
    const std::string app_id = "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0";
    const std::string secret = "fake~microsoft~client~secret~value";
    // The signed-in user.
    const std::string user_name = "Robin Example";
    const std::string user_address = "robin@example.com";
    // Graph's id of the user: each fake is an account of its own.
    const std::string user_id;

    // A code for a sign-in with this redirect address, exchanged once.
    std::string issue_code(const std::string& redirect_uri);
    std::string issue_refresh_token();
    void revoke_refresh_tokens();
    void set_token_lifetime(int seconds);  // default 3600

    // Returns the calendar's id.
    std::string add_calendar(const std::string& name, const std::string& owner_name, const std::string& owner_address);
    // Stores a Graph event resource (missing parts filled as Graph would) and returns its id.
    std::string add_event(const std::string& calendar_id, nlohmann::json event);
    nlohmann::json event(const std::string& event_id) const;  // null when none
    // As the user would in Outlook: the event goes from its calendar; the calendar gets a new name.
    void delete_event(const std::string& event_id);
    void rename_calendar(const std::string& calendar_id, const std::string& name);
    // The calendar is listed first from now on, as Graph may list calendars in another order.
    void list_first(const std::string& calendar_id);
    std::vector<nlohmann::json> events(const std::string& calendar_id) const;
    void set_page_size(int size);  // default 10, as Graph's
    // From now on every events list of the calendar runs in a circle: each page holds the first
    // page's events and names as the next page "...?$skiptoken=A", "...?$skiptoken=B", "...=A", ...
    void circle_next_links(const std::string& calendar_id);

private:
    struct calendar {
        std::string id;
        std::string name;
        std::string owner_name;
        std::string owner_address;
        std::vector<nlohmann::json> events;
        bool circled = false;  // see circle_next_links
    };
    calendar* find(const std::string& id);
    nlohmann::json* find_event(const std::string& id, calendar** in = nullptr);
    nlohmann::json page(const std::vector<nlohmann::json>& all, const std::string& path,
                        const std::string& top, const std::string& skip, const std::string& zone) const;
    void answer_invitation(const std::string& id, const std::string& answer, httplib::Response& response);
    void serve();

    std::vector<calendar> calendars_;
    std::map<std::string, std::string> codes_;
    std::vector<std::string> refresh_tokens_;
    int lifetime_ = 3600;
    int page_size_ = 10;
    unsigned long next_id_ = 0;
};

}  // namespace fakes
