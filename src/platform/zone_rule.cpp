/*
 * Reads a POSIX TZ string into a rule, then answers which stretch of constant offset surrounds an
 * instant. Parsing is a single pass: the reading helpers share one cursor, each taking up where
 * the last stopped, and the first refusal ends it with no rule. Offsets are kept eastward, so
 * local time minus offset gives UTC. A query needs no parsing: it places both changeovers in the
 * years around the instant, sorts them and picks the neighbours.
 */
#include "platform/zone_rule.hpp"

#include <algorithm>
#include <array>
#include <cctype>

#include <date/date.h>

namespace platform::tz {

namespace {

using std::chrono::hours;
using std::chrono::minutes;
using std::chrono::seconds;
using std::chrono::sys_seconds;

// Moves forward only: a refused number may already have used up digits, so callers give up instead
// of trying another reading. The text is not copied and must outlive the cursor.
class cursor {
public:
    explicit cursor(std::string_view text) : text_(text) {}
    bool done() const { return at_ == text_.size(); }
    // The end reads as a null character, neither digit nor letter, so the scanning loops stop
    // there without a bounds check.
    char peek() const { return done() ? '\0' : text_[at_]; }
    bool take(char c) {
        if (done() || text_[at_] != c) return false;
        ++at_;
        return true;
    }
    // Digits up to `most`; none when there is no digit or the value is larger.
    std::optional<int> number(int most) {
        if (!std::isdigit(static_cast<unsigned char>(peek()))) return std::nullopt;
        long value = 0;
        while (std::isdigit(static_cast<unsigned char>(peek()))) {
            value = value * 10 + (text_[at_++] - '0');
            // Checked after each digit, so a long run of digits is refused before the value can
            // overflow: with 365 as the limit, "3660" stops at 366.
            if (value > most) return std::nullopt;
        }
        return static_cast<int>(value);
    }

private:
    std::string_view text_;
    std::size_t at_ = 0;
};

// An abbreviation: three or more letters, or in angle brackets letters, digits and signs ("<+1030>").
bool read_name(cursor& in) {
    int length = 0;
    if (in.take('<')) {
        for (; !in.done() && in.peek() != '>'; ++length) {
            const char c = in.peek();
            if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-') return false;
            in.take(c);
        }
        return in.take('>') && length >= 3;
    }
    for (; std::isalpha(static_cast<unsigned char>(in.peek())); ++length) in.take(in.peek());
    return length >= 3;
}

// [+|-]hh[:mm[:ss]] with the hours at most `most_hours`.
std::optional<seconds> read_duration(cursor& in, int most_hours) {
    const bool negative = in.take('-');
    if (!negative) in.take('+');
    const std::optional<int> h = in.number(most_hours);
    if (!h) return std::nullopt;
    seconds value = hours{*h};
    for (int part = 0; part < 2 && in.take(':'); ++part) {
        const std::optional<int> n = in.number(59);
        if (!n) return std::nullopt;
        value += part == 0 ? seconds{minutes{*n}} : seconds{*n};
    }
    // The sign covers the whole duration: "-1:30" is -5400 seconds, not an hour back and half an
    // hour forward.
    return negative ? -value : value;
}

std::optional<zone_rule::changeover> read_changeover(cursor& in) {
    using kind = zone_rule::date_rule::kind;
    zone_rule::changeover change;
    zone_rule::date_rule& date = change.date;
    if (in.take('J')) {
        const std::optional<int> n = in.number(365);
        if (!n || *n < 1) return std::nullopt;
        date = {kind::julian_without_leap, *n, 0, 0, 0};
    } else if (in.take('M')) {
        const std::optional<int> month = in.number(12);
        // Each part is read only if the one before it was, so a weekday further down proves that
        // month and week hold values too.
        const std::optional<int> week = month && in.take('.') ? in.number(5) : std::nullopt;
        const std::optional<int> weekday = week && in.take('.') ? in.number(6) : std::nullopt;
        if (!weekday || *month < 1 || *week < 1) return std::nullopt;
        date = {kind::month_week_day, 0, *month, *week, *weekday};
    } else {
        const std::optional<int> n = in.number(365);
        if (!n) return std::nullopt;
        date = {kind::day_of_year, *n, 0, 0, 0};
    }
    // With no time written, the changeover keeps its default of 7200 seconds, 02:00.
    if (in.take('/')) {
        const std::optional<seconds> time = read_duration(in, 167);
        if (!time) return std::nullopt;
        change.time = *time;
    }
    return change;
}

date::sys_days day_of(const zone_rule::date_rule& rule, int year) {
    using kind = zone_rule::date_rule::kind;
    const date::year y{year};
    const date::sys_days first_of_year{y / date::January / 1};
    switch (rule.form) {
        case kind::julian_without_leap:
            // Day 60 is 1 March in every year: 59 days after 1 January in a common year, 60 in a
            // leap year.
            return first_of_year + date::days{rule.day - 1 + (y.is_leap() && rule.day >= 60 ? 1 : 0)};
        case kind::day_of_year:
            return first_of_year + date::days{rule.day};
        case kind::month_week_day:
            break;
    }
    const date::month month{static_cast<unsigned>(rule.month)};
    const date::weekday weekday{static_cast<unsigned>(rule.weekday)};
    // Week 5 means the last such weekday, which in many months is the fourth; counting to a fifth
    // would run into the next month.
    if (rule.week == 5) return date::sys_days{y / month / weekday[date::last]};
    return date::sys_days{y / month / weekday[static_cast<unsigned>(rule.week)]};
}

}  // namespace

std::optional<zone_rule> zone_rule::parse(std::string_view text) {
    cursor in(text);
    zone_rule rule;
    if (!read_name(in)) return std::nullopt;
    // POSIX counts the offset westward; we count it as the clock reads it, eastward.
    const std::optional<seconds> standard = read_duration(in, 24);
    if (!standard) return std::nullopt;
    // "CET-1" is read as minus one hour and kept as +3600 seconds.
    rule.standard_ = -*standard;
    if (in.done()) return rule;

    if (!read_name(in)) return std::nullopt;
    seconds summer = rule.standard_ + hours{1};
    if (in.peek() != ',') {
        const std::optional<seconds> written = read_duration(in, 24);
        if (!written) return std::nullopt;
        summer = -*written;
    }
    // Summer time without its dates is left to each system's own default; zone files always give them.
    if (!in.take(',')) return std::nullopt;
    const std::optional<changeover> starts = read_changeover(in);
    const std::optional<changeover> ends = starts && in.take(',') ? read_changeover(in) : std::nullopt;
    if (!ends || !in.done()) return std::nullopt;
    // Set only once both dates are read: period_at takes a present summer offset as proof that the
    // changeovers are filled in.
    rule.summer_ = summer;
    rule.summer_starts_ = *starts;
    rule.summer_ends_ = *ends;
    return rule;
}

sys_seconds zone_rule::instant_of(const changeover& change, int year, seconds offset_before) const {
    // The written time is on the clock in force before the change. For "GMT0BST,M3.5.0/1,M10.5.0",
    // summer starts at 01:00 - 0 and ends at 02:00 - 1 hour, both 01:00 UTC.
    return sys_seconds{day_of(change.date, year)} + change.time - offset_before;
}

zone_period zone_rule::period_at(sys_seconds instant) const {
    if (!summer_) return {sys_seconds::min(), sys_seconds::max(), standard_};
    // The changes of two years either side: a change may lie up to a week outside its own year,
    // and the period needs one before and one after the instant.
    const int year = static_cast<int>(date::year_month_day{date::floor<date::days>(instant + standard_)}.year());
    struct change {
        sys_seconds at;
        bool to_summer;
    };
    std::array<change, 10> changes;
    for (int i = 0; i < 5; ++i) {
        changes[2 * i] = {instant_of(summer_starts_, year - 2 + i, standard_), true};
        changes[2 * i + 1] = {instant_of(summer_ends_, year - 2 + i, *summer_), false};
    }
    // At one instant an end comes before a start: a summer time that ends as the next begins
    // lasts all year.
    std::sort(changes.begin(), changes.end(), [](const change& a, const change& b) {
        return a.at != b.at ? a.at < b.at : a.to_summer < b.to_summer;
    });
    // A change exactly at the instant counts as past, so a period includes its begin and excludes
    // its end. In July 2024 the rule above gives 31 March 01:00 to 27 October 01:00 UTC, offset
    // 3600.
    const auto next = std::upper_bound(changes.begin(), changes.end(), instant,
                                       [](sys_seconds at, const change& c) { return at < c.at; });
    if (next == changes.begin() || next == changes.end()) return {instant, instant + seconds{1}, standard_};
    const change& last = *std::prev(next);
    return {last.at, next->at, last.to_summer ? *summer_ : standard_};
}

}  // namespace platform::tz
