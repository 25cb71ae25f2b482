// Opens an address in the user's default web browser.
#pragma once

#include <string>

namespace platform {

// Returns false when no browser could be started. Only http and https addresses are opened.
bool open_in_browser(const std::string& url);

}  // namespace platform
