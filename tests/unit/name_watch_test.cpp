// Whether watched files may have changed, as the kernel tells it: every way a file comes to stand
// under a watched name counts, other names do not, and where nothing can be told (no folder, lost
// events) the answer is yes, so the caller looks for itself.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "platform/name_watch.hpp"
#include "support/temp_folder.hpp"

namespace fs = std::filesystem;

namespace {

class name_watch : public testing::Test {
protected:
    test_support::temp_folder temp;
    fs::path data = temp.path("data"), runtime = temp.path("runtime");

    void SetUp() override {
        fs::create_directories(data);
        fs::create_directories(runtime);
    }
    static void write(const fs::path& file, const std::string& text = "hello") { std::ofstream(file) << text; }
};

TEST_F(name_watch, every_way_a_watched_name_changes_is_told_once_and_other_names_are_not) {
    platform::name_watch watch({data / "open.pid", runtime / "copy.wake"});
    EXPECT_TRUE(watch.changed());  // the first look: whatever is there is the caller's to find
    EXPECT_FALSE(watch.changed());

    const struct {
        const char* way;
        std::function<void()> make;
        bool told;
    } ways[] = {
        {"made and written", [&] { write(data / "open.pid"); }, true},
        {"removed", [&] { fs::remove(data / "open.pid"); }, true},
        {"moved into place, as a data file is written",
         [&] {
             write(data / "open.pid.5f3a.tmp");
             fs::rename(data / "open.pid.5f3a.tmp", data / "open.pid");
         },
         true},
        {"written again where it is", [&] { write(data / "open.pid", "again"); }, true},
        {"moved away", [&] { fs::rename(data / "open.pid", data / "elsewhere"); }, true},
        {"made as a folder", [&] { fs::create_directory(data / "open.pid"); }, true},
        {"made as a link", [&] { fs::create_symlink(data / "elsewhere", runtime / "copy.wake"); }, true},
        {"in the other watched folder", [&] { write(runtime / "copy.wake.2"), fs::rename(runtime / "copy.wake.2", runtime / "copy.wake"); }, true},
        {"another name written and moved",
         [&] {
             write(data / "events.dat.0a1b.tmp");
             fs::rename(data / "events.dat.0a1b.tmp", data / "events.dat");
             fs::remove(data / "elsewhere");
         },
         false},
        {"a watched name in a folder not watched for it", [&] { write(runtime / "open.pid"); }, false},
        {"a file inside a folder of the watched name", [&] { write(data / "open.pid" / "inside"); }, false},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.way);
        way.make();
        EXPECT_EQ(watch.changed(), way.told);
        EXPECT_FALSE(watch.changed());  // told once
    }
}

TEST_F(name_watch, a_folder_that_is_not_there_is_looked_at_each_time_until_it_can_be_watched) {
    const fs::path later = temp.path("later");
    platform::name_watch watch({later / "open.pid"});
    EXPECT_TRUE(watch.changed());
    EXPECT_TRUE(watch.changed());  // nothing tells of what appears there
    fs::create_directories(later);
    write(later / "open.pid");  // made before the watch could be placed
    EXPECT_TRUE(watch.changed());
    EXPECT_FALSE(watch.changed());
    write(later / "open.pid");
    EXPECT_TRUE(watch.changed());
    EXPECT_FALSE(watch.changed());
}

TEST_F(name_watch, a_folder_removed_or_moved_away_is_watched_again_at_its_path) {
    const struct {
        const char* way;
        std::function<void()> take_away;
    } ways[] = {
        {"removed", [&] { fs::remove_all(data); }},
        {"moved away", [&] { fs::rename(data, temp.path("moved")); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.way);
        fs::create_directories(data);
        platform::name_watch watch({data / "open.pid"});
        EXPECT_TRUE(watch.changed());
        EXPECT_FALSE(watch.changed());
        way.take_away();
        EXPECT_TRUE(watch.changed());
        EXPECT_TRUE(watch.changed());  // still gone
        fs::create_directories(data);
        EXPECT_TRUE(watch.changed());  // watched again from here
        EXPECT_FALSE(watch.changed());
        write(data / "open.pid");
        EXPECT_TRUE(watch.changed());
        // What happens where the folder went is none of the watch's business.
        if (fs::exists(temp.path("moved"))) {
            write(fs::path(temp.path("moved")) / "open.pid");
            EXPECT_FALSE(watch.changed());
            fs::remove_all(temp.path("moved"));
        }
        fs::remove_all(data);
        EXPECT_TRUE(watch.changed());
    }
}

TEST_F(name_watch, events_lost_to_a_full_queue_count_as_a_change) {
    platform::name_watch watch({data / "open.pid"});
    EXPECT_TRUE(watch.changed());
    int queue_length = 16384;
    std::ifstream("/proc/sys/fs/inotify/max_queued_events") >> queue_length;
    // Only other names change, but more of them than the kernel keeps: a watched one may be lost.
    for (int n = 0; n <= queue_length / 2 + 1; ++n) {
        const fs::path other = data / ("other" + std::to_string(n));
        write(other);
        fs::remove(other);
    }
    EXPECT_TRUE(watch.changed());
    EXPECT_FALSE(watch.changed());
}

}  // namespace
