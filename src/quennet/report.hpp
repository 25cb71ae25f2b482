// Sending the error report the user agreed to send, or, where there is no error-report page to
// send it to, keeping it in a file the user can send.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace quennet {

class tarvin;

// Posts the report when `logger` has a page to post it to, and returns nothing (whether it
// arrived is not known). Without one (the maker's site is not set) nothing can be sent: the
// report is kept in a new file in `folder` (else in the system's temporary folder), and the
// returned text tells the user so and where it is.
std::optional<std::string> send_or_keep(tarvin& logger, const std::filesystem::path& folder);

}  // namespace quennet
