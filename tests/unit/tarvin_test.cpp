/*
 * Checks how a quennet::tarvin collects log records and sends them as a web form. While one
 * exists, records from platform::log loggers and from spdlog's default logger reach its log, each
 * as a plain line followed by a JSON object. Calling post() sends the whole text so far together
 * with name, version and working folder, and leaves the log as it was. The report_page below takes
 * the server's part and keeps the decoded forms, which the tests read after post() returns. A post
 * that fails must be silent and lose nothing, so that a later one carries all records.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include "platform/log.hpp"
#include "quennet/failure.hpp"
#include "quennet/tarvin.hpp"
#include "unit/loopback.hpp"
#include "unit/support/temp_folder.hpp"

namespace fs = std::filesystem;

namespace {

// The newline that ends the text adds no empty line, so a record without a stack counts as exactly
// two lines.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The report page: keeps every form post it receives.
struct report_page {
    struct report {
        std::string content_type;
        std::vector<std::pair<std::string, std::string>> fields;
    };

    // The handler is in place before a test starts the server. It holds a pointer to this page, so
    // the page has to stay where it is while the server runs.
    report_page() {
        server.server.Post("/logerrors.php", [this](const httplib::Request& request, httplib::Response& response) {
            std::lock_guard lock(mutex);
            received.push_back({request.get_header_value("Content-Type"), form_fields(request.body)});
            response.status = 500;  // the answer is dropped, whatever it is
        });
    }
    // Returns a copy made under the lock, because the handler adds reports from the server's side.
    std::vector<report> reports() {
        std::lock_guard lock(mutex);
        return received;
    }

    loopback_server server;
    std::mutex mutex;
    std::vector<report> received;
};

// For the tests that only read the log and do not call post().
const char* unused_url = "http://127.0.0.1:9/logerrors.php";

}  // namespace

// Eight threads write 250 records each, and each message holds its thread and number. The 2000
// texts are therefore unique and can serve as keys to bring the two forms of a record together.
TEST(tarvin, keeps_every_record_plain_then_json_from_many_threads) {
    quennet::tarvin keeper(unused_url, "Merivane", "3.2.2");
    const spdlog::level::level_enum levels[] = {spdlog::level::debug, spdlog::level::info, spdlog::level::warn,
                                                spdlog::level::err, spdlog::level::critical};
    // The log's own level names, which differ from spdlog's, for example "WARNING" for warn.
    const std::map<spdlog::level::level_enum, std::string> names{{spdlog::level::debug, "DEBUG"},
                                                                 {spdlog::level::info, "INFO"},
                                                                 {spdlog::level::warn, "WARNING"},
                                                                 {spdlog::level::err, "ERROR"},
                                                                 {spdlog::level::critical, "CRITICAL"}};
    constexpr int threads = 8, per_thread = 250;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        // The thread number is captured by value because the loop changes t while the thread
        // starts. The rest may be captured by reference, as all workers are joined before those
        // variables go.
        workers.emplace_back([&, t] {
            auto logger = platform::log::get("worker-" + std::to_string(t));
            for (int i = 0; i < per_thread; ++i)
                logger->log(levels[i % 5], "record {} {} with \"quotes\" and \\ back", t, i);
        });
    }
    for (auto& worker : workers) worker.join();

    struct seen {
        // -1 means not seen yet; a second line of the same form for one message is then noticed as
        // a duplicate.
        int plain_at = -1, json_at = -1;
        std::string plain, json_name, json_level;
    };
    std::map<std::string, seen> records;
    auto lines = lines_of(keeper.log->text());
    for (int at = 0; at < static_cast<int>(lines.size()); ++at) {
        const auto& line = lines[at];
        // A plain line begins with its level name, so a leading brace is enough to tell the forms
        // apart.
        if (line.starts_with("{")) {
            auto object = nlohmann::json::parse(line);  // a torn record would not parse
            auto& record = records[object.at("message").get<std::string>()];
            EXPECT_EQ(record.json_at, -1) << line;
            record.json_at = at;
            record.json_name = object.at("name");
            record.json_level = object.at("levelname");
        } else {
            // Finds the second colon of LEVEL:logger:message. Only the first two separate fields;
            // the message may contain more.
            auto message_at = line.find(':', line.find(':') + 1);
            ASSERT_NE(message_at, std::string::npos) << line;
            auto& record = records[line.substr(message_at + 1)];
            EXPECT_EQ(record.plain_at, -1) << line;
            record.plain_at = at;
            record.plain = line;
        }
    }
    // Checked before the loop below, where records[message] would quietly add an entry for a
    // missing one.
    ASSERT_EQ(records.size(), static_cast<size_t>(threads * per_thread));
    for (int t = 0; t < threads; ++t) {
        for (int i = 0; i < per_thread; ++i) {
            std::string message = "record " + std::to_string(t) + " " + std::to_string(i) + " with \"quotes\" and \\ back";
            const auto& record = records[message];
            std::string logger = "worker-" + std::to_string(t);
            const auto& level = names.at(levels[i % 5]);
            EXPECT_EQ(record.plain, level + ":" + logger + ":" + message);
            EXPECT_EQ(record.json_name, logger);
            EXPECT_EQ(record.json_level, level);
            // Only the order is required, not that the two lines are neighbours.
            EXPECT_LT(record.plain_at, record.json_at) << message;
        }
    }
}

// The default logger has no name and appears as "root". The byte c3 opens a two-byte UTF-8
// character but a blank follows, so it is invalid: the plain line keeps it as it is, while the
// JSON form has the replacement character U+FFFD in its place.
TEST(tarvin, keeps_records_of_spdlogs_default_logger_and_odd_bytes) {
    quennet::tarvin keeper(unused_url, "Merivane", "3.2.2");
    spdlog::debug("through the default logger");
    platform::log::get("bytes")->info(std::string("half a character: \xc3 end"));
    platform::log::get("quiet")->trace("below debug, so not kept");

    auto lines = lines_of(keeper.log->text());
    // Two kept records with two lines each; the trace record adds none.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "DEBUG:root:through the default logger");
    EXPECT_EQ(nlohmann::json::parse(lines[1]).at("message"), "through the default logger");
    EXPECT_EQ(lines[2], std::string("INFO:bytes:half a character: \xc3 end"));
    EXPECT_EQ(nlohmann::json::parse(lines[3]).at("message"), "half a character: \xef\xbf\xbd end");
}

// Not inlined, so the exception really leaves a function below the test before it is caught. The
// stack in the log is that of the catch, not of the throw.
[[gnu::noinline]] void store_the_event() { throw std::runtime_error("disk full"); }

TEST(tarvin, a_caught_failure_shows_its_stack_under_the_record) {
    quennet::tarvin keeper(unused_url, "Merivane", "3.2.2");
    auto logger = platform::log::get("wizard");
    try {
        store_the_event();
    } catch (const std::exception& error) {
        quennet::log_failure(logger, "Storing the event failed.", error);
    }
    logger->info("an ordinary record after it");

    auto lines = lines_of(keeper.log->text());
    ASSERT_GE(lines.size(), 8u);
    EXPECT_EQ(lines[0], "ERROR:wizard:Storing the event failed.");
    EXPECT_EQ(lines[1], "Stack where it was caught (innermost first):");
    // The innermost frame is this test, where the failure was caught.
    EXPECT_TRUE(lines[2].starts_with("  #0 ")) << lines[2];
    EXPECT_NE(lines[2].find("unit_tarvin_test"), std::string::npos) << lines[2];
    size_t end = 3;
    while (end < lines.size() && lines[end].starts_with("  #")) ++end;
    EXPECT_GE(end, 5u) << "a stack of a few frames at least";
    ASSERT_LT(end + 3, lines.size());
    EXPECT_EQ(lines[end], "std::runtime_error: disk full");

    auto object = nlohmann::json::parse(lines[end + 1]);
    EXPECT_EQ(object.at("message"), "Storing the event failed.");
    EXPECT_EQ(object.at("levelname"), "ERROR");
    // The JSON form carries the stack inside one string, ending with the type and text of the
    // exception and no newline after it.
    std::string traceback = object.at("exc_info");
    EXPECT_NE(traceback.find(lines[2]), std::string::npos);
    EXPECT_TRUE(traceback.ends_with("\nstd::runtime_error: disk full"));

    // The failure belongs to its own record only.
    EXPECT_EQ(lines[end + 2], "INFO:wizard:an ordinary record after it");
    EXPECT_FALSE(nlohmann::json::parse(lines[end + 3]).contains("exc_info"));
    ASSERT_EQ(lines.size(), end + 4);
}

TEST(tarvin, post_sends_name_version_log_and_path_in_order) {
    report_page page;
    page.server.start();
    quennet::tarvin keeper(page.server.url("/logerrors.php"), "Merivane", "3.2.2");
    platform::log::get("launcher")->error("start-up failed");
    // Taken before the post, as the Log field must equal the text at that moment and the log must
    // not have grown afterwards.
    std::string before = keeper.log->text();

    keeper.post();

    auto reports = page.reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_TRUE(reports[0].content_type.starts_with("application/x-www-form-urlencoded")) << reports[0].content_type;
    std::vector<std::pair<std::string, std::string>> expected{
        {"Name", "Merivane"}, {"Version", "3.2.2"}, {"Log", before}, {"Path", fs::current_path().string()}};
    // Comparing the lists of pairs checks the order of the fields too, on which the later tests
    // rely when they pick Log as field 2 and Path as field 3.
    EXPECT_EQ(reports[0].fields, expected);
    EXPECT_NE(before.find("ERROR:launcher:start-up failed\n"), std::string::npos);
    // Sending logs nothing, even the HTTP layer's own record of the call.
    EXPECT_EQ(keeper.log->text(), before);
}

TEST(tarvin, path_is_the_working_folder_at_the_time_of_post) {
    report_page page;
    page.server.start();
    quennet::tarvin keeper(page.server.url("/logerrors.php"), "Merivane", "3.2.2");
    fs::path started_in = fs::current_path();
    test_support::temp_folder elsewhere;
    fs::current_path(elsewhere.path("."));
    std::string moved_to = fs::current_path().string();
    keeper.post();
    // The working folder belongs to the whole process, so it is put back before any assertion can
    // leave the test and before the temporary folder goes.
    fs::current_path(started_in);

    auto reports = page.reports();
    ASSERT_EQ(reports.size(), 1u);
    ASSERT_EQ(reports[0].fields.size(), 4u);
    EXPECT_EQ(reports[0].fields[3], std::make_pair(std::string("Path"), moved_to));
    EXPECT_NE(moved_to, started_in.string());
}

TEST(tarvin, post_without_a_server_returns_quietly_and_a_later_post_sends_everything) {
    refused_port nobody;
    quennet::tarvin keeper(nobody.url("/logerrors.php"), "Merivane", "3.2.2");
    platform::log::get("wizard")->error("first failure");
    std::string before = keeper.log->text();

    keeper.post();
    EXPECT_EQ(keeper.log->text(), before) << "a failed post adds nothing to the log";

    // Other addresses that cannot be reached fail just as quietly.
    for (const char* url : {"", "no address at all", "ftp://127.0.0.1/logerrors.php"}) {
        quennet::tarvin other(url, "Merivane", "3.2.2");
        other.post();
        EXPECT_EQ(keeper.log->text(), before) << url;
    }

    platform::log::get("wizard")->error("second failure");
    report_page page;
    // The port has to be given up before the page can listen on it; the keeper's address stays the
    // same and now finds a server.
    nobody.release();
    page.server.start(nobody.port);
    keeper.post();

    auto reports = page.reports();
    // One report, not two: the failed post is not repeated by itself, but its record is still in
    // the log and comes with the second.
    ASSERT_EQ(reports.size(), 1u);
    ASSERT_EQ(reports[0].fields.size(), 4u);
    const auto& log = reports[0].fields[2].second;
    EXPECT_EQ(log, keeper.log->text());
    EXPECT_TRUE(log.starts_with(before));
    EXPECT_NE(log.find("ERROR:wizard:second failure\n"), std::string::npos);
}
