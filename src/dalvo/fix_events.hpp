// The upkeep of the event store: dates carried back into range, date texts rebuilt, past events
// removed or moved to their next occurrence. Also `dif` and `difference`, the two time tests.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "persk/types.hpp"
#include "platform/timezones.hpp"

namespace dalvo {

// Tells the present time as a wall-clock reading; read afresh for every record tested.
using wall_clock = std::function<platform::tz::local_time()>;

// The machine's local wall clock: the clock on which the tick fires alarms and raises reminders.
// The upkeep judges an event past on this clock too (not on the main clock, which may run ahead
// of it), so no event is removed before its reminders have come.
wall_clock local_clock();

// One pass over `persk::events` under `persk::events_mutex`, on `local_clock` unless told another.
// A failure (a clock that cannot be read, a date that cannot exist) ends the pass at that record:
// the records before it keep their changes. A repeating record whose next occurrence would lie
// past the calendar's last year is removed.
void fix_events();
void fix_events(const wall_clock& now);
// The same pass over any list; the caller owns it.
void fix_events_in(std::vector<persk::event_record>& list, const wall_clock& now);

// Whole seconds between the start of `ev` and the wall-clock reading `d`, in either order.
long long dif(const persk::event_record& ev, const platform::tz::local_time& d);

// True when `c` is 0 or `a` and `b` differ by a whole multiple of `c`.
bool difference(long long a, long long b, long long c);

}  // namespace dalvo
