// Writing a data file so that a power cut leaves the old file or the new one, whole: the new file
// reaches the disk before the rename, and the folder's entry after it. A stand-in for fsync
// watches every sync call: what it was made on, and what the file held at that moment.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "dalvo/data_files.hpp"
#include "persk/persk.hpp"
#include "platform/paths.hpp"
#include "store_support.hpp"
#include "support/temp_folder.hpp"

namespace fs = std::filesystem;

namespace {

// One sync call as the disk would see it.
struct sync_seen {
    fs::path target;       // the file or folder the descriptor stands for
    std::string file_held; // what the written file's name held then ("" when no such file)
};

std::string held(const fs::path& file) {
    std::error_code error;
    if (!fs::exists(file, error)) return "";
    return platform::paths::read_file(file);
}

fs::path target_of(int fd) { return fs::read_symlink("/proc/self/fd/" + std::to_string(fd)); }

// Watches the sync calls of one write of `file`; `answer` says what each call returns (and the
// errno it leaves), by its number.
class watched_syncs {
public:
    watched_syncs(fs::path file, std::function<int(std::size_t, const fs::path&)> answer = {})
        : file_(std::move(file)), answer_(std::move(answer)) {
        platform::paths::use_sync([this](int fd) {
            seen.push_back({target_of(fd), held(file_)});
            if (answer_) return answer_(seen.size() - 1, seen.back().target);
            return ::fsync(fd);
        });
    }
    ~watched_syncs() { platform::paths::use_sync({}); }

    std::vector<sync_seen> seen;

private:
    fs::path file_;
    std::function<int(std::size_t, const fs::path&)> answer_;
};

class write_sync : public ::testing::Test {
protected:
    fs::path folder() const { return fs::canonical(fs::path(temp_.path(""))); }
    test_support::temp_folder temp_;
};

TEST_F(write_sync, a_replaced_file_is_synced_before_its_rename_and_its_folder_after) {
    const fs::path file = folder() / "events.dat";
    platform::paths::write_file_atomically(file, "old");
    watched_syncs syncs(file);
    platform::paths::write_file_atomically(file, "new");
    ASSERT_EQ(syncs.seen.size(), 2u);
    EXPECT_EQ(syncs.seen[0].target, folder() / "events.dat.tmp");
    EXPECT_EQ(syncs.seen[0].file_held, "old") << "the new file was renamed before it was synced";
    EXPECT_EQ(syncs.seen[1].target, folder());
    EXPECT_EQ(syncs.seen[1].file_held, "new") << "the folder was synced before the rename";
    EXPECT_EQ(held(file), "new");
}

TEST_F(write_sync, a_new_file_is_synced_and_then_its_folder) {
    const fs::path file = folder() / "events.dat.damaged";
    watched_syncs syncs(file);
    ASSERT_TRUE(platform::paths::write_new_file(file, "kept"));
    ASSERT_EQ(syncs.seen.size(), 2u);
    EXPECT_EQ(syncs.seen[0].target, file);
    EXPECT_EQ(syncs.seen[0].file_held, "kept");
    EXPECT_EQ(syncs.seen[1].target, folder());
}

TEST_F(write_sync, a_sync_that_fails_is_a_failed_write) {
    struct failing {
        const char* what;
        std::size_t call;   // the sync call that fails: 0 the file's, 1 the folder's
        int error;
        bool write_fails;
        const char* file_after;
    };
    const failing cases[] = {
        // The data never reached the disk: the old file stays and the new one is not put in its place.
        {"the file's sync meets a disk error", 0, EIO, true, "old"},
        {"the file's sync finds the disk full", 0, ENOSPC, true, "old"},
        // The rename is done but may not last: the user must hear of it.
        {"the folder's sync meets a disk error", 1, EIO, true, "new"},
        // A file system that cannot sync folders keeps its entries by other means.
        {"the folder cannot be synced on this file system", 1, EINVAL, false, "new"},
    };
    for (const failing& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path file = folder() / "alarms.dat";
        platform::paths::write_file_atomically(file, "old");
        watched_syncs syncs(file, [&](std::size_t call, const fs::path&) {
            if (call != c.call) return 0;
            errno = c.error;
            return -1;
        });
        if (c.write_fails) {
            EXPECT_THROW(platform::paths::write_file_atomically(file, "new"), std::runtime_error);
        } else {
            EXPECT_NO_THROW(platform::paths::write_file_atomically(file, "new"));
        }
        EXPECT_EQ(held(file), c.file_after);
        EXPECT_FALSE(fs::exists(folder() / "alarms.dat.tmp"));
        // Nothing is renamed after a failed sync of the file, so its folder has nothing to sync.
        EXPECT_EQ(syncs.seen.size(), c.call == 0 ? 1u : 2u);
    }
}

using save_sync = store_test::data_folder_test;

TEST_F(save_sync, the_save_syncs_each_data_file_before_its_rename_and_the_folder_after) {
    persk::alarms = {{"Wake up.", 7, 0, 0}};
    std::vector<fs::path> targets;
    platform::paths::use_sync([&](int fd) {
        targets.push_back(target_of(fd));
        return ::fsync(fd);
    });
    dalvo::save();
    platform::paths::use_sync({});
    const fs::path folder = fs::canonical(folder_);
    std::vector<fs::path> expected;
    for (const char* name : {"settings.dat", "auth.dat", "events.dat", "alarms.dat", "notes.dat"}) {
        expected.push_back(folder / (std::string(name) + ".tmp"));
        expected.push_back(folder);
    }
    EXPECT_EQ(targets, expected);
}

}  // namespace
