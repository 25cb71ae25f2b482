// Graph's events as the client reads them: starts labelled with any zone name Graph uses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "dalvo/cloud/graph_event.hpp"

TEST(graph_read_event, moves_a_start_from_the_zone_it_names_to_the_local_clock) {
    struct start_case {
        const char* date_time;
        const char* zone;
        std::vector<int> local;  // year, month, day, hour, minute in Berlin
    };
    const std::vector<start_case> cases = {
        {"2031-07-10T09:00:00.0000000", "Pacific Standard Time", {2031, 7, 10, 18, 0}},   // PDT, UTC-7
        {"2031-01-10T09:00:00.0000000", "Pacific Standard Time", {2031, 1, 10, 18, 0}},   // PST, UTC-8
        {"2031-07-10T09:00:00.0000000", "W. Europe Standard Time", {2031, 7, 10, 9, 0}},  // Berlin's own
        {"2031-07-10T09:00:00.0000000", "w. europe standard time", {2031, 7, 10, 9, 0}},  // any letter case
        {"2031-07-10T23:30:00.0000000", "Tokyo Standard Time", {2031, 7, 10, 16, 30}},
        {"2031-07-10T09:00:00.0000000", "UTC", {2031, 7, 10, 11, 0}},
        {"2031-07-10T09:00:00.0000000", "America/New_York", {2031, 7, 10, 15, 0}},
        {"2031-07-10T09:00:00.0000000", "Mars Standard Time", {2031, 7, 10, 9, 0}},  // no zone: as written
    };
    for (const auto& c : cases) {
        const nlohmann::json resource = {{"id", "AAMkEvent"},
                                         {"subject", "Call"},
                                         {"start", {{"dateTime", c.date_time}, {"timeZone", c.zone}}}};
        const auto event = dalvo::cloud::graph::read_event(resource, "calendar", "Europe/Berlin");
        EXPECT_EQ((std::vector<int>{event.year, event.month, event.day, event.hour, event.minute}), c.local)
            << c.zone << " " << c.date_time;
    }
}
