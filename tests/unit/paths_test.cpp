// Writing a data file so that a power cut leaves the old file or the new one, whole: the new file
// reaches the disk before the rename, and the folder's entry after it. A stand-in for fsync
// watches every sync call: what it was made on, and what the file held at that moment.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <iterator>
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

// Whether `path` is a temporary file of `file`'s own name: "<name>.<16 hex digits>.tmp" beside it.
bool temporary_of(const fs::path& path, const fs::path& file) {
    const std::string name = path.filename().string();
    const std::string head = file.filename().string() + ".";
    return path.parent_path() == file.parent_path() && name.size() == head.size() + 16 + 4 &&
           name.starts_with(head) && name.ends_with(".tmp") &&
           name.find_first_not_of("0123456789abcdef", head.size()) == head.size() + 16;
}

// The entries of `folder` whose names end in ".tmp".
std::vector<fs::path> temporaries(const fs::path& folder) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().ends_with(".tmp")) found.push_back(entry.path());
    return found;
}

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
    EXPECT_TRUE(temporary_of(syncs.seen[0].target, file)) << syncs.seen[0].target;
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
        EXPECT_TRUE(temporaries(folder()).empty());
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
    const char* const names[] = {"settings.dat", "auth.dat", "events.dat", "alarms.dat", "notes.dat"};
    ASSERT_EQ(targets.size(), 2 * std::size(names));
    for (std::size_t at = 0; at < std::size(names); ++at) {
        EXPECT_TRUE(temporary_of(targets[2 * at], folder / names[at])) << targets[2 * at];
        EXPECT_EQ(targets[2 * at + 1], folder);
    }
}

// Links that someone who may also write in the data folder put where a file or its temporary
// goes: the file's own entry takes the link's place, and what a link points at stays as it was.
TEST_F(write_sync, links_planted_where_a_file_goes_are_replaced_never_written_through) {
    struct planted {
        const char* what;
        const char* link;  // the entry made a link to the user's file
        bool atomically;   // written by write_file_atomically, else by write_new_file
    };
    const planted cases[] = {
        {"the file itself", "events.dat", true},
        {"the temporary's name of older builds", "events.dat.tmp", true},
        {"a new file", "events.dat.damaged", false},
    };
    for (const planted& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path users_file = folder() / "users-file";
        platform::paths::write_file_atomically(users_file, "the user's own");
        const fs::path link = folder() / c.link;
        fs::create_symlink(users_file, link);
        const fs::path file = c.atomically ? folder() / "events.dat" : link;
        if (c.atomically) {
            platform::paths::write_file_atomically(file, "new");
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file)));
            EXPECT_EQ(held(file), "new");
            EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
        } else {
            EXPECT_FALSE(platform::paths::write_new_file(file, "new"));
        }
        EXPECT_EQ(held(users_file), "the user's own");
        EXPECT_TRUE(temporaries(folder()).empty() || fs::is_symlink(folder() / "events.dat.tmp"));
        for (const auto& entry : fs::directory_iterator(folder())) fs::remove(entry.path());
    }
}

}  // namespace
