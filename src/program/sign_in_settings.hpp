// What a sign-in tells the user where it cannot go on by itself: its app registration is not
// configured (said instead of sending the user to a page that the service refuses), or no browser
// can be started for its page.
#pragma once

#include <string>
#include <vector>

namespace program {

// With settings missing: tells the user that sign-in to `service` is not configured and which
// settings are missing, and returns true. Returns false when none is missing.
bool tell_missing_settings(const std::string& service, const std::vector<std::string>& missing);

// Opens the sign-in page of `service` at `address` in the browser. Where no browser can be
// started, says so and gives the address to open by hand; the sign-in then goes on as if the
// browser had opened it.
void open_sign_in_page(const std::string& service, const std::string& address);

}  // namespace program
