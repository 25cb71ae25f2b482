/*
 * Checks that vantrel::run returns an empty string and logs its arguments at debug level, by
 * adding a capturing sink to the shared one.
 */
#include <gtest/gtest.h>

#include <sstream>

#include <spdlog/sinks/ostream_sink.h>

#include "platform/log.hpp"
#include "platform/vantrel.hpp"

TEST(vantrel, the_update_check_records_the_call_and_returns_nothing) {
    std::ostringstream captured;
    auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(captured);
    sink->set_pattern("%l %v");
    platform::log::shared_sink()->add_sink(sink);

    EXPECT_EQ(vantrel::run("Merivane", "3.2.2", 1), "");

    // The sink refers to the local stream, so it must be detached before the test ends.
    platform::log::shared_sink()->remove_sink(sink);
    auto text = captured.str();
    EXPECT_EQ(text.rfind("debug ", 0), 0u) << text;
    EXPECT_NE(text.find("Merivane"), std::string::npos) << text;
    EXPECT_NE(text.find("3.2.2"), std::string::npos) << text;
    EXPECT_NE(text.find("portable: 1"), std::string::npos) << text;
}
