// The key of the saved sign-ins when the Secret Service is there but does not help: it has no key
// and cannot keep one, it holds another key, it shows a prompt nobody answers, or it never answers.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "platform/protect.hpp"
#include "unit/support/fake_secret_service.hpp"
#include "unit/support/temp_folder.hpp"

namespace fs = std::filesystem;
namespace protect = platform::protect;
using test_support::fake_secret_service;
using behaviour = fake_secret_service::behaviour;

namespace {

const std::string secret = "{\"refresh_token\": \"1//0g-not-a-real-token\"}";

// One service for the whole program: libsecret reads its bus name once.
fake_secret_service* service = nullptr;

struct service_environment : ::testing::Environment {
    void SetUp() override { service = new fake_secret_service(behaviour::no_key_cannot_store); }
    void TearDown() override {
        delete service;
        service = nullptr;
    }
};
const auto* const environment = ::testing::AddGlobalTestEnvironment(new service_environment);

::testing::AssertionResult called(const std::string& method) {
    const auto calls = service->calls();
    if (std::find(calls.begin(), calls.end(), method) != calls.end()) return ::testing::AssertionSuccess();
    std::string all;
    for (const auto& call : calls) all += " " + call;
    return ::testing::AssertionFailure() << method << " was not called; the calls were:" << all;
}

class protect_with_service : public ::testing::Test {
protected:
    void SetUp() override {
        key_file = folder.path("config/Merivane/key");
        protect::set_key_file(key_file);
        // Generous where the service answers: a slow machine must not make it late.
        protect::set_time_limit(std::chrono::seconds(10));
    }
    // Short where the service never answers, so those cases end soon.
    static void expect_no_answer() { protect::set_time_limit(std::chrono::milliseconds(500)); }
    void TearDown() override {
        protect::set_time_limit(std::chrono::seconds(10));
        protect::use_key_store(protect::key_store::automatic);
    }
    // A later run of the program: nothing is remembered from this one.
    void next_start() { protect::use_key_store(protect::key_store::automatic); }

    test_support::temp_folder folder;
    fs::path key_file;
};

TEST_F(protect_with_service, a_key_file_stands_in_when_the_keyring_cannot_keep_a_key_and_opens_at_the_next_start) {
    service->set_behaviour(behaviour::no_key_cannot_store);
    next_start();
    const std::string blob = protect::protect(secret);
    EXPECT_TRUE(called("Collection.CreateItem"));
    ASSERT_TRUE(fs::exists(key_file));

    // The service still answers "no key": the key file is tried as well.
    next_start();
    EXPECT_EQ(protect::unprotect(blob), secret);
    EXPECT_TRUE(called("Service.SearchItems"));
    // And what this run seals opens again at the one after.
    const std::string again = protect::protect(secret);
    next_start();
    EXPECT_EQ(protect::unprotect(again), secret);
}

TEST_F(protect_with_service, whichever_store_sealed_the_data_opens_it) {
    service->set_behaviour(behaviour::holds_key);
    service->hold_key("c2VjcmV0LXNlcnZpY2Uta2V5LW9mLTMyLWJ5dGVzISE=");

    protect::use_key_store(protect::key_store::key_file);
    const std::string by_file = protect::protect(secret);
    protect::use_key_store(protect::key_store::secret_service);
    const std::string by_service = protect::protect(secret);
    EXPECT_NE(protect::unprotect(by_file), secret) << "the service's key is another one";

    next_start();
    EXPECT_EQ(protect::unprotect(by_file), secret);
    // Sealed again with the key that opened it, so the next start opens it the same way.
    const std::string resealed = protect::protect(secret);
    protect::use_key_store(protect::key_store::key_file);
    EXPECT_EQ(protect::unprotect(resealed), secret);

    next_start();
    EXPECT_EQ(protect::unprotect(by_service), secret);
}

TEST_F(protect_with_service, a_service_that_never_answers_gives_way_to_the_key_file) {
    expect_no_answer();
    service->set_behaviour(behaviour::never_answers);
    next_start();
    const std::string blob = protect::protect(secret);  // ends at the time limit
    ASSERT_TRUE(fs::exists(key_file));
    const auto asked = service->calls().size();
    EXPECT_EQ(protect::unprotect(blob), secret);
    EXPECT_EQ(service->calls().size(), asked) << "not asked again after it did not answer";

    next_start();
    EXPECT_EQ(protect::unprotect(blob), secret);  // the lookup ends at the time limit too
}

TEST_F(protect_with_service, a_prompt_nobody_answers_ends_at_the_time_limit) {
    expect_no_answer();
    service->set_behaviour(behaviour::prompt_never_answered);
    next_start();
    const std::string blob = protect::protect(secret);
    EXPECT_TRUE(called("Prompt.Prompt"));
    EXPECT_TRUE(called("Prompt.Dismiss"));
    ASSERT_TRUE(fs::exists(key_file));
    next_start();
    service->set_behaviour(behaviour::no_key_cannot_store);
    EXPECT_EQ(protect::unprotect(blob), secret);
}

TEST_F(protect_with_service, a_prompt_that_does_not_end_even_when_dismissed_is_left_behind) {
    expect_no_answer();
    service->set_behaviour(behaviour::prompt_never_ends);
    next_start();
    const std::string blob = protect::protect(secret);
    EXPECT_TRUE(called("Prompt.Dismiss"));
    ASSERT_TRUE(fs::exists(key_file));
    next_start();
    service->set_behaviour(behaviour::no_key_cannot_store);
    EXPECT_EQ(protect::unprotect(blob), secret);
}

TEST_F(protect_with_service, the_secret_service_alone_fails_when_it_never_answers) {
    expect_no_answer();
    service->set_behaviour(behaviour::never_answers);
    protect::use_key_store(protect::key_store::secret_service);
    EXPECT_THROW(protect::protect(secret), protect::protect_error);
    EXPECT_FALSE(fs::exists(key_file));
    protect::use_key_store(protect::key_store::key_file);
    const std::string blob = protect::protect(secret);
    protect::use_key_store(protect::key_store::secret_service);
    EXPECT_EQ(protect::unprotect(blob), std::nullopt);
}

}  // namespace
