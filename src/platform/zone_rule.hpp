// The rule a zone follows after the last change its zone file lists: a POSIX TZ string such as
// "GMT0BST,M3.5.0/1,M10.5.0", with the extensions zone files use (transition hours from -167 to
// 167, names in angle brackets).
#pragma once

#include <chrono>
#include <optional>
#include <string_view>

namespace platform::tz {

// A stretch of time with one offset from UTC: the wall clock reads instant + offset.
struct zone_period {
    std::chrono::sys_seconds begin, end;  // end excluded
    std::chrono::seconds offset;
};

class zone_rule {
public:
    // None for a text that is no such rule, or a rule with summer time but no dates for it.
    static std::optional<zone_rule> parse(std::string_view text);

    // The period around `instant`. A rule without summer time has one period for all time. For a
    // rule with it, `instant` must lie in the years -32765 to 32765.
    zone_period period_at(std::chrono::sys_seconds instant) const;

    // How a changeover date is written: Jn (1 to 365, 29 February never counted), n (0 to 365,
    // counted), or Mm.w.d (weekday d, Sunday 0, of week w, 5 the last, of month m).
    struct date_rule {
        enum class kind { julian_without_leap, day_of_year, month_week_day } form = kind::month_week_day;
        int day = 0, month = 0, week = 0, weekday = 0;
    };
    struct changeover {
        date_rule date;
        std::chrono::seconds time{7200};  // local time of day, may lie outside the day
    };

private:
    std::chrono::seconds standard_{0};         // UTC offset in standard time
    std::optional<std::chrono::seconds> summer_;  // UTC offset in summer time
    changeover summer_starts_{}, summer_ends_{};

    std::chrono::sys_seconds instant_of(const changeover& change, int year, std::chrono::seconds offset_before) const;
};

}  // namespace platform::tz
