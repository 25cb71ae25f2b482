/*
 * Defines the application's shared values with what they hold before settings, sign-ins or stored
 * data arrive. The repetition tables are computed while the program loads, and `initialise` later
 * fills the values that need the configuration or the time-zone database.
 */
#include "persk/persk.hpp"

#include "platform/audio.hpp"
#include "platform/config.hpp"
#include "platform/timezones.hpp"

namespace persk {

namespace {

// The 91 repetition choices, texts and steps built together so they never drift apart.
std::pair<std::vector<std::string>, std::vector<repeat_steps>> build_repetitions() {
    // Each step reads {years, months, days, hours, minutes}. These two lists must keep the same
    // length and order, since a choice is matched to its step by position alone: index 2 is "Every
    // 30 minutes." and 30 minutes.
    std::vector<std::string> texts{"Never.", "Every 15 minutes.", "Every 30 minutes.", "Every 45 minutes.",
                                   "Every hour."};
    std::vector<repeat_steps> steps{{0, 0, 0, 0, 0}, {0, 0, 0, 0, 15}, {0, 0, 0, 0, 30}, {0, 0, 0, 0, 45},
                                    {0, 0, 0, 1, 0}};
    // Appends to both lists at once, which keeps the positions equal.
    auto add = [&](std::string text, repeat_steps step) {
        texts.push_back(std::move(text));
        steps.push_back(step);
    };
    // The loops start at 2 because the single hour, day, month and year have wording of their own.
    // The count is 5 + 22 + 1 + 29 + 1 + 23 + 1 + 9 = 91.
    for (int n = 2; n <= 23; ++n) add("Every " + std::to_string(n) + " hours.", {0, 0, 0, n, 0});
    add("Every day.", {0, 0, 1, 0, 0});
    for (int n = 2; n <= 30; ++n) add("Every " + std::to_string(n) + " days.", {0, 0, n, 0, 0});
    add("This day every month.", {0, 1, 0, 0, 0});
    for (int n = 2; n <= 24; ++n) add("This day every " + std::to_string(n) + " months.", {0, n, 0, 0, 0});
    add("This day every year.", {1, 0, 0, 0, 0});
    for (int n = 2; n <= 10; ++n) add("This date every " + std::to_string(n) + " years.", {n, 0, 0, 0, 0});
    return {texts, steps};
}

// Must stay above `slist` and `tlist`: globals of one source file are initialised in the order
// they are defined, and those two copy from this one.
const auto repetitions = build_repetitions();

// Adds the slash between site and page only when it is missing. With an empty site the result is
// the bare page name.
std::string site_page(const std::string& page) {
    std::string site = platform::config::get("site");
    if (!site.empty() && site.back() != '/') site += '/';
    return site + page;
}

}  // namespace

std::atomic<int> portable{0};
std::vector<std::string> clocks;
// Not recursive, unlike `state_mutex`: a thread that holds it must not lock it again.
std::mutex events_mutex;
std::vector<event_record> events;
std::shared_ptr<platform::sound_stream> handle;
std::optional<std::string> main_clock;
const std::vector<std::string> screens{"Main Screen.", "Clock.", "Calendar.", "Events.", "Settings."};
std::atomic<int> refresh{0};
std::vector<alarm_entry> alarms;
std::string google_url;
const std::vector<std::string> google_scopes{
    "https://www.googleapis.com/auth/calendar",
    "https://www.googleapis.com/auth/calendar.events",
    "https://www.googleapis.com/auth/calendar.events.readonly",
    "https://www.googleapis.com/auth/calendar.readonly",
    "https://www.googleapis.com/auth/calendar.settings.readonly",
};
notes_book notes;
// The class may stay merely declared here, because a shared_ptr needs the full type only where it
// takes over the object.
std::shared_ptr<dalvo::cloud::google_credentials> google_code;
const std::vector<std::string> microsoft_scopes{
    "Calendars.Read",   "Calendars.Read.Shared", "Calendars.ReadWrite", "Calendars.ReadWrite.Shared",
    "Contacts.Read",    "Mail.Send",             "User.Read",           "email",
    "offline_access",   "openid",                "profile",
};
std::string microsoft_url;
std::shared_ptr<dalvo::cloud::textbackend> microsoft_code;
calendar_choice calendars;
const std::vector<std::string> sounds{"big ben", "bird",    "bong",    "cat",
                                      "coocoo",  "cuckoo clock", "default", "dog",
                                      "doorbell", "grandfather clock", "rooster", "wolf"};
std::atomic<bool> event_notify{true};
stopwatch_state timer;
int ah = 0;
std::vector<std::string> countries;
std::string alarmsound = "default";
double last_notify = 0;
std::vector<std::string> cnames;
bool show_seconds = true;
std::string bong = "Never.";
std::string bongsound = "big ben";
double appvolume = 1.0;
std::atomic<int> format{24};
const std::vector<std::string> days{"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
const std::vector<std::string> months{"January", "February", "March",     "April",   "May",      "June",
                                      "July",    "August",   "September", "October", "November", "December"};
int event_stage = 0;
// Round brackets matter: they make eleven slots holding the number 0, where braces would make a
// list of two slots, 11 and 0.
std::vector<wizard_slot> event_temp(11, wizard_slot{0});
std::optional<std::string> which;
int last_reminder = -1;
std::vector<std::string> categories;
const std::vector<std::string> slist = repetitions.first;
const std::vector<repeat_steps> tlist = repetitions.second;
std::shared_ptr<dalvo::cloud::google_client_config> CLIENT_CONFIG;
std::shared_ptr<dalvo::cloud::google_calendar_client> gao;
std::atomic<double> sync_time{0};
std::optional<std::string> lms;
std::shared_ptr<dalvo::cloud::microsoft_calendar_client> mao;
std::optional<std::string> status;

// These pointers own nothing. The launcher holds the logger and sets `log` back to null before it
// lets the logger go.
quennet::tarvin* log = nullptr;
main_window* frame = nullptr;
main_window* cl = nullptr;
std::string path;
std::optional<long long> token;
std::optional<std::pair<std::string, std::string>> MC;
std::optional<std::pair<std::string, std::string>> gcc;
std::optional<std::string> localtz;
// Recursive, so a function that locks it may be called by one that already holds it.
std::recursive_mutex state_mutex;

// The configuration must be loaded first, since both addresses are built from its `site` value. It
// assigns and does not append, so a second call replaces the earlier values, and it takes no lock.
void initialise() {
    google_url = site_page("google_auth.php");
    microsoft_url = site_page("microsoft_calendar.php");
    countries = platform::tz::country_codes();
}

}  // namespace persk
