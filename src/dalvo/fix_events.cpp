#include "dalvo/fix_events.hpp"

#include <climits>
#include <mutex>
#include <stdexcept>

#include <date/date.h>

#include "dalvo/dates.hpp"
#include "persk/persk.hpp"
#include "platform/log.hpp"

namespace dalvo {

namespace {

// Beyond this many days a carry would leave every year the calendar knows.
constexpr long long longest_day_carry = 3'700'000;

constexpr std::size_t prefetch_ahead = 8;

int to_field(long long value) {
    if (value > INT_MAX || value < INT_MIN) throw std::out_of_range("event date out of range");
    return static_cast<int>(value);
}

// Steps 1 to 6: minutes, hours, days and months above their range go into the next unit.
void carry(persk::event_record& r) {
    if (r.month > 12) {
        r.year = to_field(r.year + (r.month - 1LL) / 12);
        r.month = (r.month - 1) % 12 + 1;
    }
    const int length = month_length(r.year, r.month);
    if (r.minute > 59) {
        r.hour = to_field(r.hour + static_cast<long long>(r.minute / 60));
        r.minute %= 60;
    }
    if (r.hour > 23) {
        r.day = to_field(r.day + static_cast<long long>(r.hour / 24));
        r.hour %= 24;
    }
    if (r.day > length) {
        // Taking whole months off the day one after another is adding days to the first of the month.
        if (r.day > longest_day_carry) throw std::out_of_range("event date out of range");
        const date::year_month_day first = date::year{r.year} / date::month{static_cast<unsigned>(r.month)} / 1;
        const date::year_month_day carried{date::sys_days{first} + date::days{r.day - 1}};
        r.year = static_cast<int>(carried.year());
        r.month = static_cast<int>(static_cast<unsigned>(carried.month()));
        r.day = static_cast<int>(static_cast<unsigned>(carried.day()));
    }
}

bool repeats(const persk::event_record& r) {
    for (int step : r.repeat)
        if (step != 0) return true;
    return false;
}

void advance(persk::event_record& r, long long times) {
    r.year = to_field(r.year + times * r.repeat[0]);
    r.month = to_field(r.month + times * r.repeat[1]);
    r.day = to_field(r.day + times * r.repeat[2]);
    r.hour = to_field(r.hour + times * r.repeat[3]);
    r.minute = to_field(r.minute + times * r.repeat[4]);
}

// How many steps bring a record that repeats by days, hours and minutes alone level with or past
// `now`. Such steps carry like plain time arithmetic, so the occurrences can be skipped in one go;
// steps of months and years depend on the month lengths met on the way and go one at a time.
long long steps_to_reach(const persk::event_record& r, long long start, long long now) {
    if (r.repeat[0] != 0 || r.repeat[1] != 0 || r.repeat[2] < 0 || r.repeat[3] < 0 || r.repeat[4] < 0) return 1;
    const long long step_minutes = r.repeat[2] * 1440LL + r.repeat[3] * 60LL + r.repeat[4];
    if (step_minutes > longest_day_carry * 1440) return 1;
    const long long step = step_minutes * 60'000'000LL;
    return (now - start + step - 1) / step;
}

// Moves a repeating record `times` steps on and carries it into range. False when that takes it
// out of the calendar (past the year 9999): it has no further occurrence to wait for.
bool advance_within_calendar(persk::event_record& r, long long times) {
    try {
        advance(r, times);
        carry(r);
    } catch (const std::out_of_range&) {
        return false;
    }
    return is_valid_date(r.year, r.month, r.day);
}

long long start_of(const persk::event_record& r) {
    check_date_time(r.year, r.month, r.day, r.hour, r.minute);
    return wall_microseconds(r.year, r.month, r.day, r.hour, r.minute);
}

}  // namespace

wall_clock local_clock() {
    // Looked up once per pass; the reading is taken afresh for every record.
    return platform::tz::clock_in(platform::tz::machine_zone());
}

void fix_events() { fix_events(local_clock()); }

void fix_events(const wall_clock& now) {
    std::lock_guard lock(persk::events_mutex);
    fix_events_in(persk::events, now);
}

void fix_events_in(std::vector<persk::event_record>& list, const wall_clock& now) {
    // Records that stay are moved down over the removed ones, keeping their order.
    std::size_t kept = 0;
    std::size_t at = 0;
    // Records next to each other mostly share a day; its text is built once for all of them.
    int text_year = 0, text_month = 0, text_day = 0;
    std::string text;
    try {
        for (; at < list.size(); ++at) {
            // Each date text lies apart from its record; fetching it a few records ahead keeps the
            // pass from waiting on memory once the store outgrows the caches.
            if (at + prefetch_ahead < list.size()) __builtin_prefetch(list[at + prefetch_ahead].datestr.data());
            persk::event_record& record = list[at];
            bool stays = true;
            while (true) {
                carry(record);
                if (text.empty() || record.year != text_year || record.month != text_month || record.day != text_day) {
                    text = date_text(record.year, record.month, record.day);
                    text_year = record.year;
                    text_month = record.month;
                    text_day = record.day;
                }
                if (record.datestr != text) record.datestr = text;
                const long long start = start_of(record);
                const long long present = wall_microseconds(now());
                if (start >= present) break;
                if (!repeats(record)) {
                    stays = false;
                    break;
                }
                if (!advance_within_calendar(record, steps_to_reach(record, start, present))) {
                    platform::log::get("dalvo")->info("upkeep: a repeating event has no occurrence left in the calendar");
                    stays = false;
                    break;
                }
            }
            if (!stays) continue;
            if (kept != at) list[kept] = std::move(record);
            ++kept;
        }
    } catch (...) {
        // The failing record and those after it stay as they are.
        for (; at < list.size(); ++at, ++kept)
            if (kept != at) list[kept] = std::move(list[at]);
        list.resize(kept);
        throw;
    }
    list.resize(kept);
}

long long dif(const persk::event_record& ev, const platform::tz::local_time& d) {
    const long long distance = start_of(ev) - wall_microseconds(d);
    return (distance < 0 ? -distance : distance) / 1'000'000;
}

bool difference(long long a, long long b, long long c) {
    if (c == 0) return true;
    const long long d = a > b ? a - b : b - a;
    return d % c == 0;
}

}  // namespace dalvo
