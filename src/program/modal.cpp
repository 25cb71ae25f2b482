#include "program/modal.hpp"

#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/filefn.h>
#include <wx/msgdlg.h>
#include <wx/utils.h>

#include "persk/persk.hpp"
#include "platform/accessible.hpp"
#include "platform/box_stack.hpp"
#include "platform/browser.hpp"
#include "program/address_box.hpp"
#include "program/mkm.hpp"
#include "program/text.hpp"

namespace program {

namespace {

// The main window, parent of the file and folder dialogs, so that the keyboard comes back to it
// when they close; none while there is no window or it is going.
wxWindow* main_window() {
    auto* window = dynamic_cast<wxWindow*>(persk::frame);
    return window && !window->IsBeingDeleted() ? window : nullptr;
}

// Where a chooser opens: a real folder, never GTK's list of recent files, where a path typed
// after Ctrl+L is not taken and Open stays greyed. `last` first while it still exists, else the
// home folder.
wxString start_folder(const wxString& last = wxString()) {
    if (!last.empty() && wxDirExists(last)) return last;
    const wxString home = wxGetHomeDir();
    return wxDirExists(home) ? home : wxString("/");
}

class real_dialogs : public modal {
public:
    int message(const std::string& text, const std::string& caption, long style) override {
        wxMessageDialog box(nullptr, wx(text), wx(caption), style);
        // After the box: goes before it does. A screen reader reads the title, the text and
        // the button.
        const platform::stacked_box over_others(caption.size() + text.size() + 20);
        // GTK names a message box after its kind ("Question"); the screen reader should read
        // its caption. The native box exists only once it is shown.
        box.CallAfter([&box, caption] { platform::name_for_screen_reader(&box, wx(caption)); });
        switch (box.ShowModal()) {
            case wxID_YES:
                return wxYES;
            case wxID_NO:
                return wxNO;
            case wxID_CANCEL:
                return wxCANCEL;
            default:
                return wxOK;
        }
    }

    void alert(const std::string& text, const std::string& caption, std::function<void()> closed) override {
        platform::show_alert_box(caption, text, std::move(closed));
    }

    void close_alerts() override { platform::close_alert_boxes(); }

    std::string prompt(const std::string& title, const std::string& caption, bool new_lines) override {
        auto* dialog = new mkm(nullptr, wx(title), wx(caption), new_lines);
        dialog->SetName(wx(title));
        dialog->ShowModal();
        const std::string text = utf8(dialog->GetValue());
        dialog->Destroy();
        return text;
    }

    std::optional<std::string> prompt_or_cancel(const std::string& title, const std::string& caption,
                                                bool new_lines) override {
        auto* dialog = new mkm(nullptr, wx(title), wx(caption), new_lines);
        dialog->SetName(wx(title));
        const bool answered = dialog->ShowModal() == wxID_OK;
        const std::string text = utf8(dialog->GetValue());
        dialog->Destroy();
        if (!answered) return std::nullopt;
        return text;
    }

    std::optional<std::string> open_file(const std::string& message, const std::string& wildcard) override {
        wxFileDialog dialog(main_window(), wx(message), start_folder(), wxString(), wx(wildcard),
                            wxFD_OPEN | wxFD_FILE_MUST_EXIST);
        if (dialog.ShowModal() != wxID_OK) return std::nullopt;
        return utf8(dialog.GetPath());
    }

    std::optional<std::string> choose_folder(const std::string& message) override {
        wxDirDialog dialog(main_window(), wx(message), start_folder(last_folder_));
        if (dialog.ShowModal() != wxID_OK) return std::nullopt;
        last_folder_ = dialog.GetPath();
        return utf8(last_folder_);
    }

    bool open_browser(const std::string& url) override { return platform::open_in_browser(url); }

    void show_address(const std::string& text, const std::string& caption, const std::string& address) override {
        address_box box(text, caption, address);
        const platform::stacked_box over_others(caption.size() + text.size() + address.size() + 20);
        box.ShowModal();
    }

private:
    // The folder last chosen in this run: the next folder chooser opens there.
    wxString last_folder_;
};

std::shared_ptr<modal>& real_ones() {
    static std::shared_ptr<modal> dialogs = std::make_shared<real_dialogs>();
    return dialogs;
}

std::shared_ptr<modal>& installed() {
    static std::shared_ptr<modal> current = real_ones();
    return current;
}

}  // namespace

void modal::show_address(const std::string& text, const std::string& caption, const std::string& address) {
    message(text + "\n\n" + address, caption, wxOK | wxICON_INFORMATION);
}

void modal::alert(const std::string& text, const std::string& caption, std::function<void()> closed) {
    message(text, caption, wxOK | wxICON_INFORMATION);
    closed();
}

modal& dialogs() {
    return *installed();
}

modal& system_dialogs() {
    return *real_ones();
}

void install_dialogs(std::shared_ptr<modal> stand_in) {
    installed() = stand_in ? std::move(stand_in) : real_ones();
}

}  // namespace program
