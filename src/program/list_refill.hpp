// Refilling a list in place, so that whoever reads it keeps their place: the rows that stay keep
// theirs, and a refill that changes nothing changes nothing on the screen either.
#pragma once

#include <string>
#include <vector>

#include "platform/ui_list.hpp"

namespace program {

// Makes the list's rows read `rows`, replacing only the rows that differ (all of them in one step
// when many do). With `keep_place`, the focused row stays on a row of the same text (the one
// nearest its old place) when there is one, else on the row nearest its old place; without it, or
// when no row was focused, `start_row` is focused (the last row when there are fewer). Only the
// focused row is left selected; selecting it raises the list's selection event when it was not
// the row reported selected already. Returns whether any row changed.
bool refill(platform::report_list& list, std::vector<std::string> rows, bool keep_place = true,
            long start_row = 0);

}  // namespace program
