// What the pull and restore tests share: the shared state put back, a data folder of the test's
// own, the loader run over it, and signed-in clients on the fake servers.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "dalvo/cloud/google_calendar_client.hpp"
#include "dalvo/cloud/json_api.hpp"
#include "dalvo/cloud/microsoft_calendar_client.hpp"
#include "dalvo/codec.hpp"
#include "dalvo/data_files.hpp"
#include "dalvo/data_folder.hpp"
#include "fakes/fake_google.hpp"
#include "fakes/fake_microsoft.hpp"
#include "persk/persk.hpp"
#include "platform/paths.hpp"
#include "unit/support/temp_folder.hpp"

namespace sync_test {

// Every test runs in a process of its own; this puts the values the sync reads and writes back
// to their first state and gives the test its own data folder.
class shared_state {
public:
    shared_state() {
        setenv("XDG_DATA_HOME", home.path("share").c_str(), 1);
        set_events({});
        std::lock_guard lock(persk::state_mutex);
        persk::portable = 0;
        persk::main_clock = "UTC";
        persk::calendars = {};
        persk::lms.reset();
        persk::gao.reset();
        persk::mao.reset();
        persk::google_code.reset();
        persk::microsoft_code.reset();
        persk::cl = nullptr;
        persk::refresh = 0;
        persk::event_notify = true;
        persk::last_notify = 0;
        persk::handle.reset();
    }
    ~shared_state() { sign_out(); }

    // Lets go of the clients, and with them their open connections to the fakes: a fake server
    // that ends while a client still holds one waits for it to time out.
    static void sign_out() {
        std::lock_guard lock(persk::state_mutex);
        persk::gao.reset();
        persk::mao.reset();
        persk::handle.reset();
    }

    std::filesystem::path folder() const { return dalvo::data_folder(); }
    std::filesystem::path events_file() const { return folder() / "events.dat"; }

    std::vector<persk::event_record> events() const {
        std::lock_guard lock(persk::events_mutex);
        return persk::events;
    }
    void set_events(std::vector<persk::event_record> list) {
        std::lock_guard lock(persk::events_mutex);
        persk::events = std::move(list);
    }
    // The records events.dat holds; none when there is no readable file.
    std::optional<std::vector<persk::event_record>> stored_events() const {
        std::error_code error;
        if (!std::filesystem::exists(events_file(), error)) return std::nullopt;
        return dalvo::codec::decode_events(platform::paths::read_file(events_file()));
    }
    void write_events_file(const std::vector<persk::event_record>& list) {
        platform::paths::write_file_atomically(events_file(), dalvo::codec::encode_events(list));
    }

    test_support::temp_folder home;
};

inline std::shared_ptr<dalvo::cloud::google_credentials> google_credentials(fakes::fake_google& google) {
    return std::make_shared<dalvo::cloud::google_credentials>(
        google.issue_access_token(), google.issue_refresh_token(), google.token_uri(), google.client_id,
        google.client_secret, std::vector<std::string>{}, dalvo::cloud::now_seconds() + 3600);
}

inline std::shared_ptr<dalvo::cloud::textbackend> microsoft_store(fakes::fake_microsoft& microsoft) {
    auto store = std::make_shared<dalvo::cloud::textbackend>();
    store->store({{"access_token", microsoft.issue_access_token()},
                  {"refresh_token", microsoft.issue_refresh_token()},
                  {"expires_at", dalvo::cloud::now_seconds() + 3600},
                  {"scope", "Calendars.ReadWrite offline_access User.Read"}});
    return store;
}

// Points the settings at the fakes, as merivane.conf would.
inline void use_fake_services(fakes::fake_google& google, fakes::fake_microsoft& microsoft) {
    setenv("MERIVANE_GOOGLE_API", google.api_base().c_str(), 1);
    setenv("MERIVANE_MICROSOFT_LOGIN", microsoft.login_base().c_str(), 1);
    setenv("MERIVANE_GRAPH_API", microsoft.graph_base().c_str(), 1);
    setenv("MERIVANE_MICROSOFT_APP_ID", microsoft.app_id.c_str(), 1);
    setenv("MERIVANE_MICROSOFT_SECRET", microsoft.secret.c_str(), 1);
    setenv("MERIVANE_MICROSOFT_SECRET2", "second~secret~of~the~application", 1);
}

// Stands in for the main window: window work runs on a thread of its own, as on the toolkit
// thread, and what the restore asks of it is recorded.
class recording_window : public persk::main_window {
public:
    bool on_ui(std::function<void()> work) override {
        std::thread toolkit(std::move(work));
        toolkit.join();
        return true;
    }
    std::string focused_view() override { return ""; }
    void change_view(const std::string&) override {}
    void update_days(int) override {}
    void set_account_label(const std::string& account, const std::string& label) override {
        std::lock_guard lock(mutex);
        calls.push_back(account + ": " + label);
    }
    void repaint() override {
        std::lock_guard lock(mutex);
        calls.push_back("repaint");
    }
    std::vector<std::string> recorded() {
        std::lock_guard lock(mutex);
        return calls;
    }

private:
    std::mutex mutex;
    std::vector<std::string> calls;
};

}  // namespace sync_test
