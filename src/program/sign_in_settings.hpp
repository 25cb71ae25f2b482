// A sign-in that cannot work because its app registration is not configured says so, instead of
// sending the user to a page that the service refuses.
#pragma once

#include <string>
#include <vector>

namespace program {

// With settings missing: tells the user that sign-in to `service` is not configured and which
// settings are missing, and returns true. Returns false when none is missing.
bool tell_missing_settings(const std::string& service, const std::vector<std::string>& missing);

}  // namespace program
