// The text of the event information view: everything kept about one event, a line per fact.
#pragma once

#include <string>

#include "persk/types.hpp"

namespace program {

std::string event_information(const persk::event_record& record);

}  // namespace program
