/*
 * Covers the two points where a sign-in needs the user's help: settings that are missing, and a
 * browser that does not start. In both cases a warning is logged first and a dialog follows. The
 * caller learns of the first through the returned true and must stop there; of the second it
 * learns nothing and carries on.
 */
#include "program/sign_in_settings.hpp"

#include <filesystem>
#include <system_error>

#include <wx/msgdlg.h>

#include "persk/persk.hpp"
#include "platform/log.hpp"
#include "program/modal.hpp"

namespace program {

bool tell_missing_settings(const std::string& service, const std::vector<std::string>& missing) {
    if (missing.empty()) return false;
    std::string names;
    // The comma goes in front of a name once the list has text, so "a" and "b" give "a, b" with
    // none at either end.
    for (const std::string& name : missing) names += (names.empty() ? "" : ", ") + name;
    platform::log::get("program")->warn("{} sign-in is not configured; missing settings: {}", service, names);
    // Named in full (the portable folder is a relative one): it is where the user has to put the file.
    std::error_code error;
    const std::filesystem::path conf = std::filesystem::path(persk::path) / "merivane.conf";
    const std::filesystem::path absolute = std::filesystem::absolute(conf, error);
    // If the absolute path cannot be worked out, the path as built is shown, so the message still
    // names a file. Normalising works on the text alone: "x/./merivane.conf" becomes
    // "x/merivane.conf".
    const std::string file = (error ? conf : absolute).lexically_normal().string();
    dialogs().message("Sign-in to " + service +
                          " is not configured. Merivane comes without an app registration and a sign-in web "
                          "site of its own: put yours in the file " +
                          file + " (docs/setup.md tells how). Missing settings: " + names + ".",
                      "Error.", wxOK | wxICON_INFORMATION);
    return true;
}

void open_sign_in_page(const std::string& service, const std::string& address) {
    if (dialogs().open_browser(address)) return;
    platform::log::get("program")->warn("no browser could be started for the {} sign-in page", service);
    dialogs().show_address("No web browser could be opened for the sign-in to " + service +
                               ". Open this address in your web browser yourself, sign in there, then come back "
                               "to Merivane:",
                           "No web browser.", address);
}

}  // namespace program
