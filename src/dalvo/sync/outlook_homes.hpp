// Where each Outlook copy that the store links to was read: the signed-in account and Graph's id
// of the calendar. The records keep only the calendar's name, which a rename, a second calendar
// of that name or another account's calendar can take over; this tells the copies apart, so that
// a copy is taken as deleted only by a whole read of its own calendar. Kept beside the records in
// "outlook_calendars.dat" of the data folder.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>

namespace dalvo {

struct outlook_home {
    std::string account;   // Graph's id of the user
    std::string calendar;  // Graph's id of the calendar; empty: a calendar of the account not read
    bool operator==(const outlook_home&) const = default;
};

class outlook_homes {
public:
    static constexpr const char* file_name = "outlook_calendars.dat";

    // As the data folder holds them; none known when the file is missing or does not read.
    static outlook_homes load();
    // Writes the file when anything changed since it was read.
    void save();

    std::optional<outlook_home> of(const std::string& event_id) const;
    void set(const std::string& event_id, const outlook_home& home);
    // Forgets the copies the store no longer links to.
    void keep_only(const std::set<std::string>& linked);

private:
    std::map<std::string, outlook_home> homes_;
    bool changed_ = false;
};

}  // namespace dalvo
