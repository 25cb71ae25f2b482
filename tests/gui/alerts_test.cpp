// The alerts' sounds: which alert plays, looping or once, at which volume, and what becomes of the
// sound when its box is closed.
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>

#include <wx/msgdlg.h>

#include "gui/support/window_fixture.hpp"
#include "platform/audio.hpp"
#include "program/workers.hpp"

namespace {

using gui_test::window_fixture;

// One sound an alert started, as it started it.
struct started_sound {
    std::string file;
    bool loop = false;
    std::optional<double> volume;
    std::shared_ptr<platform::sound_stream> stream;
};

persk::event_record event_with(const std::string& alarmtype, const std::string& text) {
    persk::event_record record;
    record.year = 2024;
    record.month = 3;
    record.day = 1;
    record.hour = 10;
    record.minute = 0;
    record.text = text;
    record.alarmtype = alarmtype;
    record.reminders = {false, false, false};
    return record;
}

class alerts : public window_fixture {
protected:
    void SetUp() override {
        platform::open_audio();
        window_fixture::SetUp();
        // Long enough to be still playing right after a box that is answered at once.
        persk::alarmsound = "bong";
        window->alert_sound = [this](const std::string& file, bool loop, std::optional<double> volume) {
            auto stream = program::start_alert_sound(file, loop, volume);
            std::lock_guard lock(mutex);
            started.push_back({file, loop, volume, stream});
            return stream;
        };
        dialogs->while_open = [this](const gui_test::question&) {
            std::lock_guard lock(mutex);
            playing_while_open.clear();
            for (const auto& sound : started) playing_while_open.push_back(sound.stream && sound.stream->is_playing());
        };
    }
    void TearDown() override {
        std::lock_guard lock(mutex);
        for (auto& sound : started) {
            if (sound.stream) sound.stream->stop();
        }
        started.clear();
        window_fixture::TearDown();
    }

    std::mutex mutex;
    std::vector<started_sound> started;
    std::vector<bool> playing_while_open;
};

TEST_F(alerts, reminders_play_as_the_alarm_type_says_and_stop_or_play_on_when_closed) {
    struct reminder_case {
        const char* alarmtype;
        bool advance;  // do_reminder2 "in an hour", else do_reminder
        bool sounds;
        bool loops;
        bool app_volume;
        bool plays_on_after_close;
    };
    const reminder_case cases[] = {
        {"None.", false, false, false, false, false},
        {"Single.", false, true, false, true, true},
        {"Repetitive.", false, true, true, true, false},
        {"Never.", false, true, true, true, false},
        {"None.", true, false, false, false, false},
        {"Single.", true, true, false, false, false},
        {"Repetitive.", true, true, false, false, false},
        {"Never.", true, true, false, false, false},
    };
    persk::appvolume = 0.25;
    for (const reminder_case& each : cases) {
        SCOPED_TRACE(std::string(each.alarmtype) + (each.advance ? " ahead" : " at its time"));
        {
            std::lock_guard lock(mutex);
            for (auto& sound : started) {
                if (sound.stream) sound.stream->stop();
            }
            started.clear();
            playing_while_open.clear();
        }
        dialogs->asked.clear();
        const persk::event_record what = event_with(each.alarmtype, "Dentist.");
        if (each.advance) {
            window->do_reminder2(what, "in an hour");
        } else {
            window->do_reminder(what);
        }

        const auto boxes = dialogs->of_kind("message");
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, each.advance ? "You have a reminder in an hour set as: Dentist." : "Dentist.");
        EXPECT_EQ(boxes[0].caption, "Reminder!");
        EXPECT_EQ(boxes[0].style, wxOK | wxICON_INFORMATION);

        std::lock_guard lock(mutex);
        if (!each.sounds) {
            EXPECT_TRUE(started.empty());
            continue;
        }
        ASSERT_EQ(started.size(), 1u);
        ASSERT_NE(started[0].stream, nullptr);
        EXPECT_EQ(started[0].file, "sounds/bong.ogg");
        EXPECT_EQ(started[0].loop, each.loops);
        // The sound starts before the box is shown.
        EXPECT_EQ(playing_while_open, std::vector<bool>{true});
        if (each.app_volume) {
            EXPECT_EQ(started[0].volume, std::optional<double>(0.25));
            EXPECT_DOUBLE_EQ(started[0].stream->volume(), 0.25);
        } else {
            EXPECT_EQ(started[0].volume, std::nullopt);
            EXPECT_DOUBLE_EQ(started[0].stream->volume(), 1.0);
        }
        EXPECT_EQ(started[0].stream->is_playing(), each.plays_on_after_close);
    }
}

TEST_F(alerts, an_alarm_loops_the_alarm_sound_at_its_own_volume_until_its_box_is_closed) {
    persk::appvolume = 0.0;  // not applied to alarms and timers
    // As the tick calls it, on the toolkit thread: it returns before the box, which only the
    // toolkit thread can show, and which the alarm's own thread waits for.
    window->timecomplete();
    EXPECT_TRUE(dialogs->of_kind("message").empty());
    ASSERT_TRUE(gui_test::pump_until([&] { return !dialogs->of_kind("message").empty(); }));
    program::workers::join_all();
    const auto boxes = dialogs->of_kind("message");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "This is your set alarm/timer.");
    EXPECT_EQ(boxes[0].caption, "Hello!");
    std::lock_guard lock(mutex);
    ASSERT_EQ(started.size(), 1u);
    ASSERT_NE(started[0].stream, nullptr);
    EXPECT_EQ(started[0].file, "sounds/bong.ogg");
    EXPECT_TRUE(started[0].loop);
    EXPECT_EQ(started[0].volume, std::nullopt);
    EXPECT_DOUBLE_EQ(started[0].stream->volume(), 1.0);
    EXPECT_EQ(playing_while_open, std::vector<bool>{true});
    EXPECT_FALSE(started[0].stream->is_playing());
}

TEST_F(alerts, two_alarms_of_one_second_each_have_a_sound_and_closing_one_box_leaves_the_other_playing) {
    persk::alarms.push_back({"First.", 10, 0, 30});
    persk::alarms.push_back({"Second.", 10, 0, 30});
    const auto playing = [&] {
        std::lock_guard lock(mutex);
        int count = 0;
        for (const auto& sound : started) count += sound.stream && sound.stream->is_playing() ? 1 : 0;
        return count;
    };
    // Waits on the alarm threads, which need nothing of the toolkit thread to start or stop a sound.
    const auto wait_for = [](const std::function<bool()>& done) {
        for (int round = 0; round < 1000 && !done(); ++round) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    };
    int boxes_open = 0;
    int playing_at_second_box = -1;
    dialogs->while_open = [&](const gui_test::question&) {
        if (++boxes_open == 1) {
            // The first box stays open until both alarms sound.
            wait_for([&] { return playing() == 2; });
            return;
        }
        // The first box is closed: its alarm thread stops its own sound, and only that one.
        wait_for([&] { return playing() < 2; });
        playing_at_second_box = playing();
    };
    set_time(gui_test::reading(2024, 3, 1, 10, 0, 30));
    window->tick_pass();
    ASSERT_TRUE(gui_test::pump_until([&] { return dialogs->of_kind("message").size() == 2; }));
    program::workers::join_all();
    EXPECT_EQ(playing_at_second_box, 1);
    EXPECT_EQ(playing(), 0);
    EXPECT_TRUE(persk::alarms.empty());
}

TEST_F(alerts, an_alarm_box_comes_before_the_reminders_raised_after_it_in_the_same_pass) {
    persk::alarms.push_back({"Tea.", 10, 0, 0});
    {
        std::lock_guard lock(persk::events_mutex);
        persk::events.push_back(event_with("None.", "Dentist."));
    }
    set_time(gui_test::reading(2024, 3, 1, 10, 0, 0));
    // The alarm's thread hands its box over only once its sound plays; the reminder, raised later
    // in the same pass on this thread, waits for it.
    window->tick_pass();
    ASSERT_TRUE(gui_test::pump_until([&] { return dialogs->of_kind("message").size() == 2; }));
    program::workers::join_all();
    const auto boxes = dialogs->of_kind("message");
    EXPECT_EQ(boxes[0].text, "This is your set alarm/timer.");
    EXPECT_EQ(boxes[1].text, "Dentist.");
}

}  // namespace
