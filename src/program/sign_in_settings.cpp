#include "program/sign_in_settings.hpp"

#include <wx/msgdlg.h>

#include "platform/log.hpp"
#include "program/modal.hpp"

namespace program {

bool tell_missing_settings(const std::string& service, const std::vector<std::string>& missing) {
    if (missing.empty()) return false;
    std::string names;
    for (const std::string& name : missing) names += (names.empty() ? "" : ", ") + name;
    platform::log::get("program")->warn("{} sign-in is not configured; missing settings: {}", service, names);
    dialogs().message("Sign-in to " + service +
                          " is not configured. Merivane comes without an app registration of its own: put yours "
                          "in the file merivane.conf of the data folder. Missing settings: " +
                          names + ".",
                      "Error.", wxOK | wxICON_INFORMATION);
    return true;
}

}  // namespace program
