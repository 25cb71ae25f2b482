// Every modal question the program asks goes through here, so tests can answer in its place.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace program {

class modal {
public:
    virtual ~modal() = default;

    // A message box; `style` as for wxMessageBox (wxOK | wxICON_INFORMATION, wxYES_NO, ...).
    // Returns wxOK, wxYES, wxNO or wxCANCEL.
    virtual int message(const std::string& text, const std::string& caption, long style) = 0;
    // An alert's information box with one OK button, shown without waiting for its answer:
    // `closed` runs on the toolkit thread once it is closed. Alert boxes open in the order they
    // are asked for, never one inside another. A stand-in that does not show it asks `message`
    // and closes it at once.
    virtual void alert(const std::string& text, const std::string& caption, std::function<void()> closed);
    // Closes every alert box, open or not yet shown, as if each were answered (the exit).
    virtual void close_alerts() {}
    // The one-field prompt (mkm): title, caption, a multi-line field or a single line.
    // A cancelled prompt gives the empty text.
    virtual std::string prompt(const std::string& title, const std::string& caption, bool new_lines) = 0;
    // The same prompt, telling a cancel apart from an empty answer: nothing when the user cancels.
    // A stand-in that does not answer it answers as `prompt` does.
    virtual std::optional<std::string> prompt_or_cancel(const std::string& title, const std::string& caption,
                                                        bool new_lines) {
        return prompt(title, caption, new_lines);
    }
    // A file to open; empty when the user cancels.
    virtual std::optional<std::string> open_file(const std::string& message, const std::string& wildcard) = 0;
    // A folder; empty when the user cancels.
    virtual std::optional<std::string> choose_folder(const std::string& message) = 0;
    // Opens an address in the user's browser; false when none could be started.
    virtual bool open_browser(const std::string& url) = 0;
    // Gives the user an address to open by hand: `text`, then the address in a field from which
    // it can be read and copied; one OK button. A stand-in that does not show it asks `message`
    // with the text and the address.
    virtual void show_address(const std::string& text, const std::string& caption, const std::string& address);
};

// The dialogs in force: real ones unless a test installed a stand-in. Toolkit thread only.
modal& dialogs();
// Installs `stand_in` (nullptr puts the real dialogs back).
void install_dialogs(std::shared_ptr<modal> stand_in);
// The real dialogs, whatever is installed: a stand-in that answers some questions itself may
// leave others to them.
modal& system_dialogs();

}  // namespace program
