#include "platform/vantrel.hpp"

#include "platform/log.hpp"

namespace vantrel {

// The maker's update service does not exist here, so the check only leaves a trace.
std::string run(const std::string& name, const std::string& version, int portable) {
    platform::log::get("vantrel")->debug("update check for {} {} (portable: {})", name, version, portable);
    return {};
}

}  // namespace vantrel
