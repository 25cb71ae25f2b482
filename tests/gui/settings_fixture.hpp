// What the Settings screen's window tests share: the shared settings put back to their initial
// values, scripted dialogs that record what was asked, the real main window, and presses.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <wx/msgdlg.h>

#include "dalvo/cloud/google_calendar_client.hpp"
#include "dalvo/cloud/microsoft_calendar_client.hpp"
#include "gui/support/pump.hpp"
#include "persk/fake_event.hpp"
#include "persk/persk.hpp"
#include "platform/audio.hpp"
#include "platform/timezones.hpp"
#include "program/modal.hpp"
#include "program/mywin.hpp"
#include "program/workers.hpp"
#include "unit/support/temp_folder.hpp"

namespace settings_test {

// Answers every question of the program as the test says, and keeps what was asked, in order.
class scripted_dialogs : public program::modal {
public:
    struct box {
        std::string text;
        std::string caption;
        long style;
    };
    std::vector<box> messages;
    std::vector<std::string> prompts;  // titles
    std::vector<std::string> browsed;
    struct shown_address {
        std::string text;
        std::string caption;
        std::string address;
    };
    std::vector<shown_address> addresses;
    std::vector<std::string> order;    // "message:<caption>", "prompt", "browser", "address:<caption>"

    // What the prompt gives back; the empty text is what a cancelled prompt gives.
    std::function<std::string(const std::string& title)> answer_prompt = [](const std::string&) { return ""; };
    // The button pressed: OK for plain boxes; No for Yes/No questions unless the test says otherwise.
    std::function<int(const box&)> answer_message = [](const box& shown) {
        return (shown.style & wxYES_NO) ? wxNO : wxOK;
    };
    bool browser_starts = true;

    int message(const std::string& text, const std::string& caption, long style) override {
        messages.push_back({text, caption, style});
        order.push_back("message:" + caption);
        return answer_message(messages.back());
    }
    std::string prompt(const std::string& title, const std::string& caption, bool new_lines) override {
        EXPECT_EQ(title, caption);
        EXPECT_FALSE(new_lines) << "the sign-ins ask for one line";
        prompts.push_back(title);
        order.push_back("prompt");
        return answer_prompt(title);
    }
    std::optional<std::string> open_file(const std::string&, const std::string&) override {
        ADD_FAILURE() << "no file is chosen on the Settings screen";
        return std::nullopt;
    }
    std::optional<std::string> choose_folder(const std::string&) override {
        ADD_FAILURE() << "no folder is chosen on the Settings screen";
        return std::nullopt;
    }
    bool open_browser(const std::string& url) override {
        browsed.push_back(url);
        order.push_back("browser");
        return browser_starts;
    }
    void show_address(const std::string& text, const std::string& caption, const std::string& address) override {
        addresses.push_back({text, caption, address});
        order.push_back("address:" + caption);
    }
};

// The settings and sign-ins as a first start leaves them.
inline void initial_shared_state() {
    persk::show_seconds = true;
    persk::event_notify = true;
    persk::format = 24;
    persk::alarmsound = "default";
    persk::bongsound = "big ben";
    persk::bong = "Never.";
    persk::appvolume = 1.0;
    persk::calendars = persk::calendar_choice{};
    persk::gao.reset();
    persk::mao.reset();
    persk::google_code.reset();
    persk::microsoft_code.reset();
    persk::CLIENT_CONFIG.reset();
    persk::MC.reset();
    persk::gcc.reset();
    persk::token.reset();
    persk::lms = "2024-01-01T00:00:00Z";
    persk::which.reset();
    persk::handle.reset();
    const std::string zone = platform::tz::machine_zone();
    persk::main_clock = zone;
    persk::clocks = {zone};
}

inline double seconds_now() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

class settings_window : public ::testing::Test {
protected:
    test_support::temp_folder folder;
    std::shared_ptr<scripted_dialogs> dialogs = std::make_shared<scripted_dialogs>();
    Mywin* win = nullptr;

    void SetUp() override {
        setenv("MERIVANE_SITE", "https://maker.example/merivane/", 1);
        persk::initialise();
        initial_shared_state();
        persk::path = folder.path("");
        // Far off, so no tick of the test's own starts a pull.
        persk::sync_time = seconds_now() + 3600;
        program::install_dialogs(dialogs);
    }

    void TearDown() override {
        if (win) {
            win->Destroy();
            gui_test::pump(50);
        }
        program::workers::join_all();
        program::install_dialogs(nullptr);
        persk::handle.reset();
        // The clients keep their connections open; they go before the fake servers do.
        initial_shared_state();
    }

    // The main window, built from the shared values as they stand, showing the Settings screen.
    void build() {
        win = new Mywin(nullptr, "Merivane");
        win->changescreen(persk::fake_event("Settings."));
        gui_test::pump(50);
    }

    static void press(wxButton* button) {
        wxCommandEvent event(wxEVT_BUTTON, button->GetId());
        event.SetEventObject(button);
        button->GetEventHandler()->ProcessEvent(event);
    }

    static std::vector<std::string> rows(platform::report_list* list) {
        std::vector<std::string> out;
        for (long row = 0; row < list->GetItemCount(); ++row) out.push_back(list->GetItemText(row).utf8_string());
        return out;
    }

    // What a sign-in button says when settings it needs are empty; `missing` as the box lists them.
    std::string not_configured(const std::string& service, const std::string& missing) const {
        const std::string conf = (std::filesystem::path(folder.path("")) / "merivane.conf").lexically_normal();
        return "Sign-in to " + service +
               " is not configured. Merivane comes without an app registration and a sign-in web site of its own: "
               "put yours in the file " +
               conf + " (docs/setup.md tells how). Missing settings: " + missing + ".";
    }

    std::vector<std::string> captions() const {
        std::vector<std::string> out;
        for (const auto& shown : dialogs->messages) out.push_back(shown.caption);
        return out;
    }
};

}  // namespace settings_test
