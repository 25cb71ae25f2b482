// The maker's update check. The maker's service does not exist here: run only records the call.
#pragma once

#include <string>

namespace vantrel {

std::string run(const std::string& name, const std::string& version, int portable);

}  // namespace vantrel
