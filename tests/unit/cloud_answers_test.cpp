// Reading the services' answers: JSON that cannot hurt the program, the service's clock, and the
// wait a throttled answer asks for.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "dalvo/cloud/cloud_error.hpp"
#include "dalvo/cloud/json_api.hpp"

namespace cloud = dalvo::cloud;
namespace http = platform::http;
using namespace std::chrono_literals;

namespace {

// Wraps a body in a successful answer, status 200; header names are given in lower case.
http::response answer(std::string body, http::fields headers = {}) { return {200, std::move(body), std::move(headers)}; }

// Gives depth opening brackets and as many closing ones: nested(3) is "[[[]]]".
std::string nested(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

}  // namespace

TEST(parse_answer, every_json_error_of_an_answer_is_a_cloud_error) {
    // These fail in different ways inside the JSON reader: too deep, a number beyond the range of
    // double (1e999), or broken syntax. The caller must need only one catch for all of them.
    const std::vector<std::pair<std::string, std::string>> hostile = {
        {"100,000 arrays deep", R"({"items":[{"attendees":)" + nested(100000) + "}]}"},
        {"just past the limit", nested(cloud::deepest_answer + 1)},
        {"a number out of range", R"({"items":[{"sequence":1e999}]})"},
        {"cut short", R"({"items": [{"id": "cut)"},
        {"not JSON", "<html>Service Unavailable</html>"},
    };
    for (const auto& [what, body] : hostile) EXPECT_THROW(cloud::parse_answer(answer(body), "test"), cloud::cloud_error) << what;

    // The outermost array holds one inner array, hence the size of 1. Together with the row one
    // level deeper above, this pins the limit from both sides.
    EXPECT_EQ(cloud::parse_answer(answer(nested(cloud::deepest_answer)), "test").size(), 1u) << "the limit itself";
    // An empty body is no error but reads as JSON null.
    EXPECT_EQ(cloud::parse_answer(answer(""), "test"), nullptr);
    EXPECT_EQ(cloud::parse_answer(answer(R"({"items":[{"id":"a"}]})"), "test")["items"][0]["id"], "a");
}

TEST(refusal, a_hostile_error_body_gives_a_refusal_without_its_word) {
    // The body cannot be read for an error word, so the message falls back to the status alone,
    // and building it must not throw.
    const http::response refused{500, R"({"error":)" + nested(100000) + "}", {}};
    const cloud::cloud_error failure = cloud::refusal(refused, "test");
    EXPECT_EQ(failure.status, 500);
    EXPECT_EQ(std::string(failure.what()), "test: refused with status 500");
}

TEST(answer_date, is_the_date_header_when_there_is_a_readable_one) {
    EXPECT_EQ(cloud::answer_date(answer("", {{"date", "Thu, 05 Mar 2020 09:15:02 GMT"}})),
              std::chrono::sys_days{std::chrono::year{2020} / 3 / 5} + 9h + 15min + 2s);
    EXPECT_FALSE(cloud::answer_date(answer("")));
    EXPECT_FALSE(cloud::answer_date(answer("", {{"date", "some time"}})));
}

TEST(retry_after, reads_seconds_or_a_date) {
    EXPECT_EQ(cloud::retry_after(answer("", {{"retry-after", "1"}})), 1000ms);
    EXPECT_EQ(cloud::retry_after(answer("", {{"retry-after", "0"}})), 0ms);
    // The huge count must not wrap round into a short or negative wait. Only a lower bound is
    // checked, leaving the exact value open.
    EXPECT_GE(cloud::retry_after(answer("", {{"retry-after", "99999999999999"}})), std::chrono::milliseconds(24h))
        << "longer than any cap";
    EXPECT_EQ(cloud::retry_after(answer("", {{"retry-after", "Thu, 05 Mar 2020 09:15:02 GMT"}})), 0ms) << "past";
    // The wait to a date depends on the day the test runs, so this far one is only checked to be
    // longer than a day.
    const auto in_a_minute = cloud::retry_after(answer("", {{"retry-after", "Fri, 01 Jan 2100 00:00:00 GMT"}}));
    ASSERT_TRUE(in_a_minute);
    EXPECT_GT(*in_a_minute, std::chrono::milliseconds(24h));
    EXPECT_FALSE(cloud::retry_after(answer("")));
    EXPECT_FALSE(cloud::retry_after(answer("", {{"retry-after", "soon"}})));
}
