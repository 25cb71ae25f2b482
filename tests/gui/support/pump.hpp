// Lets the toolkit deliver what is queued while a test waits for something to happen.
#pragma once

#include <chrono>
#include <functional>

namespace gui_test {

// Handles pending events and idle work for about `ms` milliseconds.
void pump(int ms = 50);
// Pumps until `done` holds or `limit` has passed; returns whether it holds. Never a timing check:
// the limit only keeps a broken test from hanging.
bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10));

}  // namespace gui_test
