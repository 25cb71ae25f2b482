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

// The present time in the zone of `persk::main_clock` (throws when there is none).
wall_clock main_clock_time();

// One pass over `persk::events` under `persk::events_mutex`. A failure (an unknown zone, a date
// that cannot exist) ends the pass at that record: the records before it keep their changes.
void fix_events();
void fix_events(const wall_clock& now);
// The same pass over any list; the caller owns it.
void fix_events_in(std::vector<persk::event_record>& list, const wall_clock& now);

// Whole seconds between the start of `ev` and the wall-clock reading `d`, in either order.
long long dif(const persk::event_record& ev, const platform::tz::local_time& d);

// True when `c` is 0 or `a` and `b` differ by a whole multiple of `c`.
bool difference(long long a, long long b, long long c);

}  // namespace dalvo
