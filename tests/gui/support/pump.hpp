// Lets the toolkit deliver what is queued while a test waits for something to happen.
#pragma once

#include <chrono>
#include <functional>
#include <initializer_list>

class wxWindow;

namespace gui_test {

// Handles pending events and idle work for about `ms` milliseconds.
void pump(int ms = 50);
// Pumps until `done` holds or `limit` has passed; returns whether it holds. Never a timing check:
// the limit only keeps a broken test from hanging.
bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10));
// Makes `window` the active one, lets the focus come to rest, and moves it on to the first of
// `candidates` that does not hold it, as the user's next key would; returns whether it got there.
// A closed sub-screen is kept until the focus moves on from where its closing put it.
bool move_focus_on(wxWindow* window, std::initializer_list<wxWindow*> candidates);

}  // namespace gui_test
