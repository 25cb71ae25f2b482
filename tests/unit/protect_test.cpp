#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <sys/stat.h>

#include "platform/protect.hpp"
#include "unit/support/temp_folder.hpp"

namespace fs = std::filesystem;
namespace protect = platform::protect;

namespace {

const std::string secret = "{\"refresh_token\": \"1//0g-not-a-real-token\", \"expiry\": 3600}\n\x01\xff";

mode_t mode_of(const fs::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return 0;
    return info.st_mode & 07777;
}

// Each test chooses its store and a key file of its own, so tests in one process do not meet.
class protect_test : public ::testing::Test {
protected:
    void SetUp() override {
        key_file = folder.path("config/Merivane/key");
        protect::set_key_file(key_file);
    }
    void TearDown() override { protect::use_key_store(protect::key_store::automatic); }

    test_support::temp_folder folder;
    fs::path key_file;
};

}  // namespace

TEST_F(protect_test, round_trip_through_the_secret_service) {
    protect::use_key_store(protect::key_store::secret_service);
    std::string blob = protect::protect(secret);
    EXPECT_EQ(blob.find("refresh_token"), std::string::npos);
    EXPECT_EQ(protect::unprotect(blob), secret);

    // Choosing the store again forgets the key held in memory: it must come back from the service.
    protect::use_key_store(protect::key_store::secret_service);
    EXPECT_EQ(protect::unprotect(blob), secret);
    EXPECT_FALSE(fs::exists(key_file));
}

TEST_F(protect_test, automatic_prefers_the_secret_service) {
    protect::use_key_store(protect::key_store::automatic);
    std::string blob = protect::protect(secret);
    EXPECT_FALSE(fs::exists(key_file));
    protect::use_key_store(protect::key_store::secret_service);
    EXPECT_EQ(protect::unprotect(blob), secret);
}

TEST_F(protect_test, round_trip_through_the_key_file) {
    protect::use_key_store(protect::key_store::key_file);
    std::string blob = protect::protect(secret);
    ASSERT_TRUE(fs::exists(key_file));
    EXPECT_EQ(protect::unprotect(blob), secret);

    // A later run reads the same key back from the file.
    protect::set_key_file(key_file);
    EXPECT_EQ(protect::unprotect(blob), secret);
    EXPECT_EQ(protect::unprotect(protect::protect("")), "");
}

TEST_F(protect_test, key_file_is_readable_only_by_the_user) {
    mode_t old_umask = ::umask(0);  // even a permissive umask must not widen them
    protect::use_key_store(protect::key_store::key_file);
    protect::protect(secret);
    EXPECT_EQ(mode_of(key_file), 0600u);
    EXPECT_EQ(mode_of(key_file.parent_path()), 0700u);
    ::umask(old_umask);
    // Nothing but the key is left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(key_file.parent_path()), fs::directory_iterator()), 1);
}

TEST_F(protect_test, changed_or_cut_blobs_are_refused) {
    protect::use_key_store(protect::key_store::key_file);
    const std::string blob = protect::protect(secret);
    struct change {
        const char* what;
        std::string blob;
    };
    auto flipped = [&](size_t at) {
        std::string changed = blob;
        changed[at] = static_cast<char>(changed[at] ^ 0x01);
        return changed;
    };
    const change changes[] = {
        {"empty", ""},
        {"shorter than nonce and tag", blob.substr(0, 30)},
        {"last byte cut", blob.substr(0, blob.size() - 1)},
        {"byte added", blob + "x"},
        {"nonce changed", flipped(0)},
        {"tag changed", flipped(30)},
        {"text changed", flipped(blob.size() - 1)},
        {"plain text", secret + std::string(40, ' ')},
    };
    for (const auto& c : changes) EXPECT_EQ(protect::unprotect(c.blob), std::nullopt) << c.what;
    EXPECT_EQ(protect::unprotect(blob), secret);
}

TEST_F(protect_test, blob_of_another_key_is_refused) {
    protect::use_key_store(protect::key_store::key_file);
    std::string blob = protect::protect(secret);

    protect::set_key_file(folder.path("other/key"));
    std::string other_blob = protect::protect(secret);
    EXPECT_EQ(protect::unprotect(blob), std::nullopt);
    EXPECT_EQ(protect::unprotect(other_blob), secret);

    // The Secret Service keeps a key of its own.
    protect::use_key_store(protect::key_store::secret_service);
    EXPECT_EQ(protect::unprotect(blob), std::nullopt);
}

TEST_F(protect_test, no_key_yet_refuses_without_making_one) {
    protect::use_key_store(protect::key_store::key_file);
    EXPECT_EQ(protect::unprotect(std::string(100, 'x')), std::nullopt);
    EXPECT_FALSE(fs::exists(key_file));
}

TEST_F(protect_test, damaged_key_file_is_not_replaced) {
    fs::create_directories(key_file.parent_path());
    { std::ofstream(key_file) << "not a key\n"; }
    protect::use_key_store(protect::key_store::key_file);
    EXPECT_THROW(protect::protect(secret), protect::protect_error);
    EXPECT_EQ(protect::unprotect(std::string(100, 'x')), std::nullopt);
    std::ifstream in(key_file);
    std::string content;
    std::getline(in, content);
    EXPECT_EQ(content, "not a key");
}

// Without a Secret Service (no session bus here), `automatic` keeps the key in the file.
// Runs in a process of its own, so the bus address is read afresh.
TEST_F(protect_test, automatic_falls_back_to_the_key_file) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + folder.path("no-bus")).c_str(), 1);
            protect::use_key_store(protect::key_store::automatic);
            std::string blob = protect::protect(secret);
            bool kept_in_file = fs::exists(key_file);
            protect::use_key_store(protect::key_store::key_file);
            std::exit(kept_in_file && protect::unprotect(blob) == secret ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
