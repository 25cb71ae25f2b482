// The launcher: the module steps in order, and the error-report prompt of a failed start.
#include <gtest/gtest.h>
#include <httplib.h>
#include <wx/defs.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "gui/support/scripted_dialogs.hpp"
#include "launcher/launch.hpp"
#include "persk/persk.hpp"
#include "quennet/tarvin.hpp"
#include "unit/support/temp_folder.hpp"

namespace {

const std::string offer =
    "I've managed to catch an error during program execution. I can email this to the developer for you if "
    "you'd like, but please be aware, for data protection reasons, we may see the path on which you ran the "
    "program. Are you sure you want to email the error to the developer?";

// The maker's error-report page on this machine.
class report_page {
public:
    report_page() {
        server_.Post("/logerrors.php", [this](const httplib::Request& request, httplib::Response& response) {
            // The handler runs on a server thread while the test reads from its own, so both sides
            // take the lock.
            std::lock_guard lock(mutex_);
            bodies_.push_back(request.body);
            response.set_content("ok", "text/plain");
        });
        // The system picks a free port, so test runs side by side do not collide. Binding comes
        // before the thread starts, so port_ is set once and needs no lock.
        port_ = server_.bind_to_any_port("127.0.0.1");
        // The wait after this keeps the constructor from returning until the server runs, so
        // neither a post nor the destructor's stop() can come too early.
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::yield();
    }
    ~report_page() {
        // stop() makes listen_after_bind() return; joining first would wait forever.
        server_.stop();
        thread_.join();
    }
    std::string site() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
    // Returns a copy made under the lock, so the caller can go through it without holding the
    // lock.
    std::vector<std::string> bodies() {
        std::lock_guard lock(mutex_);
        return bodies_;
    }

private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::vector<std::string> bodies_;
};

// The step closures hold this object's address, so a run must stay where it was built and not be
// copied or moved.
struct launcher_run {
    std::vector<std::string> steps_run;
    launcher::start_steps steps;
    std::string failing_step;

    launcher_run() {
        auto step = [this](const std::string& name) {
            // Recorded before the throw, so the failing step is in the list too: with "data
            // module" failing, steps_run holds three names and ends with that one. failing_step is
            // read when the step runs, so a test can set it after construction.
            steps_run.push_back(name);
            if (name == failing_step) throw std::runtime_error(name + " could not be loaded");
        };
        // step is a local of the constructor, so the closures that outlive it take a copy.
        steps.shared_state = [step] { step("shared state"); };
        steps.error_logger = [this, step] {
            // Runs before the logger is made, so a failure of this step leaves no logger behind.
            step("error logger");
            return std::make_unique<quennet::tarvin>(launcher::error_report_address(), "Merivane", persk::version);
        };
        steps.data_module = [step] { step("data module"); };
        steps.main_window = [step](int, char**) { step("main window"); };
    }
    int launch() {
        // argv strings must be writable, hence an array and not a literal, and the list ends with
        // a null pointer.
        static char name[] = "merivane";
        char* argv[] = {name, nullptr};
        return launcher::launch(1, argv, steps);
    }
};

class launcher_prompt : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("MERIVANE_SITE", page.site().c_str(), 1);
        dialogs = gui_test::scripted_dialogs::install();
    }
    // Takes the scripted dialogs out again, so they do not answer for a later test.
    void TearDown() override { program::install_dialogs(nullptr); }

    report_page page;
    std::shared_ptr<gui_test::scripted_dialogs> dialogs;
};

TEST_F(launcher_prompt, a_normal_run_takes_the_steps_in_order_and_asks_nothing) {
    launcher_run run;
    EXPECT_EQ(run.launch(), 0);
    EXPECT_EQ(run.steps_run,
              (std::vector<std::string>{"shared state", "error logger", "data module", "main window"}));
    EXPECT_TRUE(dialogs->asked.empty());
    EXPECT_EQ(persk::log, nullptr);  // the logger lived for the run only
}

TEST_F(launcher_prompt, a_module_that_fails_to_load_ends_the_start_and_yes_posts_the_report) {
    launcher_run run;
    run.failing_step = "data module";
    dialogs->message_answers = {wxYES};
    EXPECT_EQ(run.launch(), 1);
    EXPECT_EQ(run.steps_run, (std::vector<std::string>{"shared state", "error logger", "data module"}));
    ASSERT_EQ(dialogs->asked.size(), 1u);
    EXPECT_EQ(dialogs->asked[0].text, offer);
    EXPECT_EQ(dialogs->asked[0].caption, "Oops.");
    EXPECT_EQ(dialogs->asked[0].style, wxYES_NO);
    const auto bodies = page.bodies();
    // Read straight after launch() with no waiting, so the post must be complete before launch()
    // returns.
    ASSERT_EQ(bodies.size(), 1u);
    httplib::Params fields;
    // Decodes the form body, so the values can be compared as plain text.
    httplib::detail::parse_query_text(bodies[0], fields);
    EXPECT_EQ(fields.find("Name")->second, "Merivane");
    EXPECT_EQ(fields.find("Version")->second, persk::version);
    EXPECT_NE(fields.find("Log")->second.find("data module could not be loaded"), std::string::npos);
    EXPECT_NE(fields.find("Log")->second.find("Error"), std::string::npos);
    EXPECT_FALSE(fields.find("Path")->second.empty());
    // The fields go in this order.
    EXPECT_LT(bodies[0].find("Name="), bodies[0].find("Version="));
    // Order is looked up in the raw body, because the parsed map does not keep the order of
    // sending.
    EXPECT_LT(bodies[0].find("Version="), bodies[0].find("Log="));
    EXPECT_LT(bodies[0].find("Log="), bodies[0].find("Path="));
}

TEST_F(launcher_prompt, no_sends_nothing) {
    launcher_run run;
    run.failing_step = "main window";
    dialogs->message_answers = {wxNO};
    EXPECT_EQ(run.launch(), 1);
    EXPECT_EQ(dialogs->asked.size(), 1u);
    EXPECT_TRUE(page.bodies().empty());
}

TEST_F(launcher_prompt, a_failure_before_the_logger_exists_still_asks_but_yes_sends_nothing) {
    // Both steps throw before a logger has been built, so there is nothing that could post the
    // report.
    for (const char* failing : {"shared state", "error logger"}) {
        SCOPED_TRACE(failing);
        launcher_run run;
        run.failing_step = failing;
        // The dialogs are shared by both rounds; without clearing, the second round would count
        // two questions instead of one.
        dialogs->asked.clear();
        dialogs->message_answers = {wxYES};
        EXPECT_EQ(run.launch(), 1);
        EXPECT_EQ(dialogs->asked.size(), 1u);
        EXPECT_TRUE(page.bodies().empty());
    }
}

// With the maker's site not set there is no page to send the report to: a Yes keeps it in a file,
// in the data folder or, where that cannot be written, in the temporary folder, and says where.
TEST_F(launcher_prompt, yes_without_a_site_keeps_the_report_in_a_file_and_says_where) {
    struct keep_case {
        const char* name;
        bool data_folder_exists;
    };
    const char* const user_data = std::getenv("XDG_DATA_HOME");
    // Copied because a later setenv() may invalidate the pointer from getenv(). After that the
    // pointer serves only to tell whether the variable was set.
    const std::string data_home_before = user_data ? user_data : "";
    for (const keep_case& each : {keep_case{"in the data folder", true}, keep_case{"in the temporary folder", false}}) {
        SCOPED_TRACE(each.name);
        test_support::temp_folder data_home;
        test_support::temp_folder temporary;
        setenv("XDG_DATA_HOME", data_home.path("").c_str(), 1);
        setenv("TMPDIR", temporary.path("").c_str(), 1);
        setenv("MERIVANE_SITE", "", 1);
        const std::filesystem::path data_folder = std::filesystem::path(data_home.path("Merivane"));
        // In the second round the folder stays absent, and the launcher is expected to fall back
        // to the temporary folder, not to create it.
        if (each.data_folder_exists) std::filesystem::create_directories(data_folder);
        // Taking the parent of a file inside the folder gives the path without a trailing slash,
        // the same form as kept.parent_path() below.
        const std::filesystem::path expected_folder =
            each.data_folder_exists ? data_folder : std::filesystem::path(temporary.path("x")).parent_path();

        launcher_run run;
        run.failing_step = "main window";
        dialogs->asked.clear();
        dialogs->message_answers = {wxYES};
        EXPECT_EQ(run.launch(), 1);
        // Done before the assertions, which leave the test at once on failure and would otherwise
        // keep TMPDIR pointing at a deleted folder.
        unsetenv("TMPDIR");
        ASSERT_EQ(dialogs->asked.size(), 2u);
        EXPECT_EQ(dialogs->asked[0].text, offer);
        const gui_test::question& told = dialogs->asked[1];
        EXPECT_EQ(told.caption, "Oops.");
        EXPECT_EQ(told.style, wxOK | wxICON_INFORMATION);
        const std::string opening =
            "The error report could not be sent, as there is no error-report page to send it to (the setting site in "
            "merivane.conf names no web site). It was kept in the file ";
        // rfind() from position 0 can match only at the very start, so this is a prefix test.
        ASSERT_EQ(told.text.rfind(opening, 0), 0u) << told.text;
        const std::string suffix = ", for you to send yourself.";
        ASSERT_TRUE(told.text.ends_with(suffix)) << told.text;
        // The path is what remains between the two fixed parts. The suffix has 27 characters, so
        // for a 30-character path the text is the opening plus 57, and taking off both lengths
        // leaves 30.
        const std::filesystem::path kept =
            told.text.substr(opening.size(), told.text.size() - opening.size() - suffix.size());
        EXPECT_EQ(kept.parent_path().lexically_normal(), expected_folder.lexically_normal());
        EXPECT_EQ(kept.filename().string().rfind("error-report-", 0), 0u) << kept;
        std::ifstream in(kept);
        ASSERT_TRUE(in) << kept;
        const std::string report((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The check stops after the Path label because its value depends on where the test runs.
        EXPECT_EQ(report.rfind("Name: Merivane\nVersion: " + persk::version + "\nPath: ", 0), 0u) << report;
        EXPECT_NE(report.find("main window could not be loaded"), std::string::npos) << report;
        EXPECT_TRUE(page.bodies().empty());
    }
    // A variable that was unset before is removed again, since setting it to an empty value would
    // not be the same state.
    if (user_data) {
        setenv("XDG_DATA_HOME", data_home_before.c_str(), 1);
    } else {
        unsetenv("XDG_DATA_HOME");
    }
}

}  // namespace
