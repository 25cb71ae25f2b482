// The start and the exit around the loader, through the real program: an exit while the loader
// still reads, a wizard finish and an import made before it read events.dat, a Secret Service
// prompt nobody answers at the exit, and a data folder that cannot be written.
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <thread>

#include "dalvo/cloud/google_oauth.hpp"
#include "dalvo/codec.hpp"
#include "gui/start_fixture.hpp"
#include "gui/wizard_fixture.hpp"
#include "platform/paths.hpp"
#include "platform/protect.hpp"
#include "program/end.hpp"
#include "program/mywin.hpp"
#include "program/save_warning.hpp"
#include "program/start.hpp"
#include "program/workers.hpp"
#include "unit/support/fake_secret_service.hpp"
#include "unit/store_support.hpp"
#include "unit/support/local_time.hpp"
#include "unit/support/wait.hpp"

namespace {

namespace fs = std::filesystem;

persk::event_record stored_event(int day, const std::string& text) {
    return store_test::record(2027, 4, day, 9, 30, text);
}

std::multiset<std::string> titles(const std::vector<persk::event_record>& events) {
    std::multiset<std::string> found;
    for (const auto& r : events) found.insert(r.text);
    return found;
}

// A data folder with every file, as a user who has used the program for a while has it; the
// program is started on it the way `main` starts it.
class exit_loader : public gui_test::start_fixture {
protected:
    void SetUp() override {
        start_fixture::SetUp();
        std::filesystem::create_directories(folder());
        platform::protect::use_key_store(platform::protect::key_store::key_file);
        platform::protect::set_key_file(root / "key");
    }
    void TearDown() override {
        // A test that stopped early still lets the loader read, so the end can wait for it.
        if (slow_fd >= 0 && !feeder.joinable()) feed_when([] { return true; });
        if (window) {
            window->save_work = [] {};
            end();
        }
        if (feeder.joinable()) feeder.join();
        start_fixture::TearDown();
    }

    fs::path folder() const { return per_user(); }
    fs::path file(const std::string& name) const { return folder() / name; }

    // What the user had: three events, two alarms, notes of two days and a Google sign-in.
    void write_stored_files() {
        stored_events = {stored_event(1, "Stored one"), stored_event(2, "Stored two"), stored_event(3, "Stored three")};
        stored_alarms = {{"Wake up.", 7, 0, 0}, {"Tea timer.", 16, 4, 31}};
        stored_notes = {{"2027:4:1", {"Buy milk"}}, {"2027:4:2", {"Call home"}}};
        // Refreshing it at the end of the loader fails at once: nothing listens there.
        const dalvo::cloud::google_credentials google("access", "refresh", "http://127.0.0.1:9/token", "id", "secret",
                                                      {"https://www.googleapis.com/auth/calendar"}, 1900000000LL);
        stored_google = google.to_bytes();
        platform::paths::write_file_atomically(file("events.dat"), dalvo::codec::encode_events(stored_events));
        platform::paths::write_file_atomically(file("alarms.dat"), dalvo::codec::encode_alarms(stored_alarms));
        platform::paths::write_file_atomically(file("notes.dat"), dalvo::codec::encode_notes(stored_notes));
        platform::paths::write_file_atomically(
            file("auth.dat"), platform::protect::protect(dalvo::codec::encode_auth(stored_google, std::nullopt)));
    }

    // Puts a pipe in the place of a data file: the loader's read of it waits until `feed`.
    void make_slow(const std::string& name) {
        slow_name = name;
        slow_bytes = platform::paths::read_file(file(name));
        fs::remove(file(name));
        ASSERT_EQ(::mkfifo(file(name).c_str(), 0600), 0);
        // Held open for writing (and reading, so the open does not wait): the loader's open
        // returns and its read waits for the bytes.
        slow_fd = ::open(file(name).c_str(), O_RDWR);
        ASSERT_GE(slow_fd, 0);
    }
    // Hands the slow file its bytes once `ready` holds, from a thread of its own.
    void feed_when(std::function<bool()> ready) {
        feeder = std::thread([this, ready = std::move(ready)] {
            test_support::wait_until(ready);
            std::size_t written = 0;
            while (written < slow_bytes.size()) {
                const ssize_t n = ::write(slow_fd, slow_bytes.data() + written, slow_bytes.size() - written);
                if (n <= 0) break;
                written += static_cast<std::size_t>(n);
            }
            // Closed once the loader has taken every byte: that is its end of the file.
            test_support::wait_until([this] {
                int unread = 0;
                return ::ioctl(slow_fd, FIONREAD, &unread) == 0 && unread == 0;
            });
            ::close(slow_fd);
        });
    }
    // Whether the save has written `name` since the test began.
    bool rewritten(const std::string& name, const std::string& before) {
        std::error_code error;
        if (!fs::is_regular_file(file(name), error)) return false;
        try {
            return platform::paths::read_file(file(name)) != before;
        } catch (const std::exception&) {
            return false;
        }
    }

    void begin() {
        ASSERT_NE(begin_with({"merivane"}), nullptr);
        now = test_support::local_time_at(2027, 3, 1, 10, 0);
        window->read_clock = [this] { return now; };
    }

    void wizard_finish(const std::string& description) {
        wxCommandEvent event;
        window->nes(event);
        window->next_event_screen(event);
        wizard_test::choose(window->yrs2, "Uncategorised.");
        window->t1->SetValue(wxString::FromUTF8(description));
        window->next_event_screen(event);
    }
    void import_calendar() {
        // From the Calendar screen, as the user reaches its button.
        window->changescreen_to("Calendar.");
        dialogs->file_answers.push_back((fs::path(MERIVANE_TEST_DATA) / "ical" / "three.ics").string());
        for (wxWindow* child : window->calendarpanel->GetChildren()) {
            auto* button = dynamic_cast<wxButton*>(child);
            if (button && button->GetLabel() == "Import ICS.") {
                wxCommandEvent click(wxEVT_BUTTON, button->GetId());
                click.SetEventObject(button);
                button->GetEventHandler()->ProcessEvent(click);
            }
        }
    }
    void add_alarm(persk::alarm_entry alarm) {
        std::lock_guard lock(persk::state_mutex);
        persk::alarms.push_back(std::move(alarm));
    }

    std::vector<persk::event_record> saved_events() {
        return dalvo::codec::decode_events(platform::paths::read_file(file("events.dat"))).value();
    }
    std::vector<persk::alarm_entry> saved_alarms() {
        return dalvo::codec::decode_alarms(platform::paths::read_file(file("alarms.dat"))).value();
    }
    persk::notes_book saved_notes() {
        return dalvo::codec::decode_notes(platform::paths::read_file(file("notes.dat"))).value();
    }
    dalvo::codec::sign_in saved_google() {
        auto plain = platform::protect::unprotect(platform::paths::read_file(file("auth.dat")));
        if (!plain) return std::nullopt;
        auto saved = dalvo::codec::decode_auth(*plain);
        return saved.empty() ? std::nullopt : saved[0];
    }

    platform::tz::local_time now{};

    std::vector<persk::event_record> stored_events;
    std::vector<persk::alarm_entry> stored_alarms;
    persk::notes_book stored_notes;
    dalvo::codec::sign_in stored_google;

    std::string slow_name;
    std::string slow_bytes;
    int slow_fd = -1;
    std::thread feeder;
};

TEST_F(exit_loader, an_exit_while_the_loader_reads_the_first_file_loses_nothing) {
    write_stored_files();
    make_slow("auth.dat");
    begin();
    // Set while the loader waits on auth.dat, before it read alarms.dat.
    add_alarm({"Set at once.", 8, 15, 0});
    // The save has begun (settings.dat written first) and must now wait for the loader.
    feed_when([this] { return rewritten("settings.dat", ""); });
    end();

    EXPECT_EQ(saved_google(), stored_google);
    EXPECT_EQ(titles(saved_events()), titles(stored_events));
    auto alarms = stored_alarms;
    alarms.push_back({"Set at once.", 8, 15, 0});
    EXPECT_EQ(saved_alarms(), alarms);
    EXPECT_EQ(saved_notes(), stored_notes);
}

TEST_F(exit_loader, a_wizard_finish_and_an_import_before_the_loader_read_the_events_are_kept) {
    write_stored_files();
    make_slow("events.dat");
    begin();
    // The loader has read everything but the events.
    ASSERT_TRUE(gui_test::pump_until([&] {
        std::lock_guard lock(persk::state_mutex);
        return persk::notes == stored_notes && persk::alarms.size() == stored_alarms.size();
    }));
    wizard_finish("Dinner before the events were read");
    import_calendar();
    // The file is read on a worker; its count is said when the reading is done.
    ASSERT_TRUE(gui_test::pump_until([&] { return dialogs->of_kind("message").size() == 2u; }));
    EXPECT_EQ(dialogs->of_kind("message")[0].text, "Your event has been added!");
    EXPECT_EQ(dialogs->of_kind("message")[1].text, "3 events imported.");

    const std::string auth_before = platform::paths::read_file(file("auth.dat"));
    feed_when([&] { return rewritten("auth.dat", auth_before); });
    end();

    std::multiset<std::string> expected = titles(stored_events);
    expected.insert({"Dinner before the events were read", "Room 4", "Dentist", "Lunch"});
    EXPECT_EQ(titles(saved_events()), expected);
    EXPECT_EQ(saved_alarms(), stored_alarms);
    EXPECT_EQ(saved_notes(), stored_notes);
    EXPECT_EQ(saved_google(), stored_google);
}

TEST_F(exit_loader, a_wizard_finish_before_the_loader_read_the_events_stays_with_them) {
    write_stored_files();
    make_slow("events.dat");
    begin();
    wizard_finish("Added first");
    feed_when([] { return true; });
    ASSERT_TRUE(gui_test::pump_until([] { return program::workers::running() == 0; }));
    std::lock_guard lock(persk::events_mutex);
    EXPECT_EQ(titles(persk::events),
              (std::multiset<std::string>{"Stored one", "Stored two", "Stored three", "Added first"}));
}

TEST_F(exit_loader, an_exit_after_the_loader_keeps_every_file_as_it_was) {
    write_stored_files();
    begin();
    ASSERT_TRUE(gui_test::pump_until([] { return program::workers::running() == 0; }));
    end();
    EXPECT_EQ(titles(saved_events()), titles(stored_events));
    EXPECT_EQ(saved_alarms(), stored_alarms);
    EXPECT_EQ(saved_notes(), stored_notes);
    EXPECT_EQ(saved_google(), stored_google);
}

TEST_F(exit_loader, a_secret_service_prompt_nobody_answers_does_not_hold_the_exit) {
    test_support::fake_secret_service service(test_support::fake_secret_service::behaviour::prompt_never_answered);
    platform::protect::use_key_store(platform::protect::key_store::automatic);
    platform::protect::set_time_limit(std::chrono::milliseconds(500));
    begin();
    ASSERT_TRUE(gui_test::pump_until([] { return program::workers::running() == 0; }));
    {
        std::lock_guard lock(persk::state_mutex);
        persk::google_code = std::make_shared<dalvo::cloud::google_credentials>(
            "access", "refresh", "http://127.0.0.1:9/token", "id", "secret",
            std::vector<std::string>{"https://www.googleapis.com/auth/calendar"}, 1900000000LL);
    }
    const std::string signed_in = persk::google_code->to_bytes();
    end();  // returns: the prompt is given up at the time limit
    const auto calls = service.calls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "Prompt.Prompt"), calls.end());
    EXPECT_FALSE(fs::exists(file("pid.pid")));
    // Sealed with the key file, which the next start tries too.
    platform::protect::use_key_store(platform::protect::key_store::automatic);
    service.set_behaviour(test_support::fake_secret_service::behaviour::no_key_cannot_store);
    EXPECT_EQ(saved_google(), signed_in);
    platform::protect::set_time_limit(std::chrono::seconds(10));
}

TEST_F(exit_loader, a_data_folder_that_cannot_be_made_is_told_once_at_the_start) {
    // A file stands where the folder should be.
    fs::remove_all(folder());
    std::ofstream(folder()) << "not a folder";
    begin();
    const auto told = dialogs->of_kind("message");
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].text, program::unwritable_folder_message(folder().string(), {}));
    EXPECT_EQ(told[0].caption, "Cannot save.");
    EXPECT_NE(told[0].text.find(folder().string()), std::string::npos);
    // The program runs on; the exit's save fails again and is not told twice.
    {
        std::lock_guard lock(persk::state_mutex);
        persk::notes["2027:3:1"] = {"lost"};
    }
    end();
    EXPECT_EQ(dialogs->of_kind("message").size(), 1u);
}

TEST_F(exit_loader, a_disk_too_full_for_events_dat_names_that_file_and_the_folders_full_path) {
    // Portable: the folder is "data" of the working folder, and the message names it in full.
    fs::create_directories("data");
    begin();
    ASSERT_TRUE(gui_test::pump_until([] { return program::workers::running() == 0; }));
    ASSERT_EQ(persk::portable, 1);
    {
        // A store far larger than the disk takes; every other file fits.
        std::vector<persk::event_record> many;
        for (int i = 0; i < 3000; ++i) many.push_back(stored_event(1 + i % 28, "Event " + std::to_string(i)));
        std::lock_guard lock(persk::events_mutex);
        persk::events = std::move(many);
    }
    {
        std::lock_guard lock(persk::state_mutex);
        persk::alarms = {{"Wake up.", 7, 0, 0}};
        persk::notes = {{"2027:4:1", {"Buy milk"}}};
    }
    // The disk takes no file larger than 64 KiB, only while the exit saves.
    rlimit before{};
    ::getrlimit(RLIMIT_FSIZE, &before);
    const auto previous_handler = ::signal(SIGXFSZ, SIG_IGN);
    const rlimit full{64 * 1024, before.rlim_max};
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &full), 0);
    end();
    ::setrlimit(RLIMIT_FSIZE, &before);
    ::signal(SIGXFSZ, previous_handler);

    const std::string full_path = fs::absolute("data").lexically_normal().string();
    const auto told = dialogs->of_kind("message");
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].caption, "Cannot save.");
    EXPECT_EQ(told[0].text, program::unwritable_folder_message(full_path, {"events.dat"}));
    EXPECT_EQ(told[0].text,
              "I cannot write events.dat in the folder " + full_path +
                  ". The latest changes to your events are not saved. Please check that the folder can be written "
                  "to and that the disk is not full.");
    // The other files were saved.
    EXPECT_FALSE(fs::exists(fs::path("data") / "events.dat"));
    EXPECT_EQ(dalvo::codec::decode_alarms(platform::paths::read_file(fs::path("data") / "alarms.dat")),
              (std::vector<persk::alarm_entry>{{"Wake up.", 7, 0, 0}}));
    EXPECT_TRUE(fs::exists(fs::path("data") / "settings.dat"));
    EXPECT_TRUE(fs::exists(fs::path("data") / "notes.dat"));
}

TEST(unwritable_folder_message, names_the_folder_and_what_each_file_held) {
    struct row {
        std::vector<std::string> files;
        std::string said;
    };
    const std::string advice = " Please check that the folder can be written to and that the disk is not full.";
    const row table[] = {
        {{},
         "I cannot make the folder /home/ann/.local/share/Merivane, so nothing can be saved. Your settings, alarms, "
         "notes and events will be lost when you exit." + advice},
        {{"notes.dat"},
         "I cannot write notes.dat in the folder /home/ann/.local/share/Merivane. The latest changes to your notes "
         "are not saved." + advice},
        {{"settings.dat", "auth.dat", "alarms.dat"},
         "I cannot write settings.dat, auth.dat and alarms.dat in the folder /home/ann/.local/share/Merivane. The "
         "latest changes to your settings, calendar sign-ins and alarms and timers are not saved." + advice},
        {{"pid.pid"},
         "I cannot write pid.pid in the folder /home/ann/.local/share/Merivane. Your settings, alarms, notes and "
         "events may not be saved when you exit." + advice},
    };
    for (const row& r : table)
        EXPECT_EQ(program::unwritable_folder_message("/home/ann/.local/share/Merivane", r.files), r.said);
}

TEST_F(exit_loader, a_data_folder_that_cannot_be_written_at_the_exit_is_told_then) {
    write_stored_files();
    begin();
    ASSERT_TRUE(gui_test::pump_until([] { return program::workers::running() == 0; }));
    EXPECT_TRUE(dialogs->of_kind("message").empty());
    // The folder goes away under the running program and a file takes its place.
    fs::rename(folder(), root / "home" / "moved");
    std::ofstream(folder()) << "not a folder";
    end();
    const auto told = dialogs->of_kind("message");
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].text, program::unwritable_folder_message(folder().string(), {}));
}

}  // namespace
