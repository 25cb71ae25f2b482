// The one-second tick: alarms, the status line, the sync schedule, time and date, chimes,
// reminders and the wake-up.
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

#include <wx/app.h>
#include <wx/app.h>
#include <wx/uiaction.h>

#include <gtk/gtk.h>
#include <spdlog/sinks/ostream_sink.h>

#include "dalvo/cloud/google_calendar_client.hpp"
#include "dalvo/cloud/google_oauth.hpp"
#include "dalvo/cloud/microsoft_calendar_client.hpp"
#include "dalvo/codec.hpp"
#include "dalvo/data_files.hpp"
#include "dalvo/dates.hpp"
#include "dalvo/texts.hpp"
#include "gui/field_watch.hpp"
#include "gui/support/window_fixture.hpp"
#include "platform/audio.hpp"
#include "platform/log.hpp"
#include "platform/paths.hpp"
#include "program/workers.hpp"

namespace {

using gui_test::reading;
using gui_test::window_fixture;

// A window that records the screen refreshes the tick asks for.
class recording_window : public Mywin {
public:
    using Mywin::Mywin;
    using Mywin::change_view;
    void change_view(const std::string& view) override { calls.push_back("change_view " + view); }
    void update_days(int) override { calls.push_back("update_days"); }
    std::string focused_view() override { return view_focused; }
    std::vector<std::string> calls;
    std::string view_focused;
};

persk::event_record event_at(int year, int month, int day, int hour, int minute, const std::string& text,
                             std::vector<bool> reminders = {false, false, false}, std::string alarmtype = "None.") {
    persk::event_record record;
    record.year = year;
    record.month = month;
    record.day = day;
    record.hour = hour;
    record.minute = minute;
    record.text = text;
    record.reminders = std::move(reminders);
    record.alarmtype = std::move(alarmtype);
    record.category = "Work";
    return record;
}

class tick : public window_fixture {
protected:
    Mywin* make_window() override { return new recording_window(nullptr, "Merivane"); }
    recording_window* recorder() { return static_cast<recording_window*>(window); }

    void SetUp() override {
        platform::open_audio();
        window_fixture::SetUp();
        // On the screen, as after a start: the passes write the Main Screen's fields, which they
        // leave alone while nobody can see them. The display's word that the window is mapped
        // comes later, and the toolkit takes it as the window shown: a hide before it would be
        // undone, so it is waited for.
        const gulong heard = g_signal_connect(window->GetHandle(), "map-event",
                                              G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer seen) {
                                                  *static_cast<bool*>(seen) = true;
                                                  return FALSE;
                                              }),
                                              &mapped_);
        window->changescreen(persk::fake_event("Main Screen."));
        window->Show();
        const bool shown = gui_test::pump_until([&] { return mapped_ && window->clock->in_sight(); });
        g_signal_handler_disconnect(window->GetHandle(), heard);
        ASSERT_TRUE(shown);
    }
    bool mapped_ = false;
    // One pass at the given local time, with the system time moved on by as much.
    void pass_at(const platform::tz::local_time& at) {
        set_time(at);
        window->tick_pass();
    }
    // Waits for the alarm threads' boxes, which the toolkit thread shows for them.
    std::vector<gui_test::question> alarm_boxes(size_t expected) {
        gui_test::pump_until([&] { return dialogs->of_kind("message").size() >= expected; });
        program::workers::join_all();
        return dialogs->of_kind("message");
    }
    void add_alarm(const std::string& label, int hour, int minute, int second) {
        persk::alarms.push_back({label, hour, minute, second});
    }
    void add_event(const persk::event_record& record) {
        std::lock_guard lock(persk::events_mutex);
        persk::events.push_back(record);
    }
    std::vector<std::string> reminder_texts() const {
        std::vector<std::string> texts;
        for (const auto& box : dialogs->of_kind("message")) {
            if (box.caption == "Reminder!") texts.push_back(box.text);
        }
        return texts;
    }
};

TEST_F(tick, alarms_due_this_second_fire_each_with_its_own_box_and_leave_the_list) {
    add_alarm("Tea.", 10, 0, 30);
    add_alarm("Later.", 10, 0, 31);
    add_alarm("Also tea.", 10, 0, 30);
    pass_at(reading(2024, 3, 1, 10, 0, 30));
    const auto boxes = alarm_boxes(2);
    ASSERT_EQ(boxes.size(), 2u);
    for (const auto& box : boxes) {
        EXPECT_EQ(box.text, "This is your set alarm/timer.");
        EXPECT_EQ(box.caption, "Hello!");
        EXPECT_EQ(box.style, wxOK | wxICON_INFORMATION);
    }
    ASSERT_EQ(persk::alarms.size(), 1u);
    EXPECT_EQ(persk::alarms[0].label, "Later.");
}

TEST_F(tick, an_alarm_in_a_second_without_a_pass_fires_at_the_next_pass) {
    add_alarm("Skipped.", 10, 0, 32);
    add_alarm("Not yet.", 10, 0, 35);
    pass_at(reading(2024, 3, 1, 10, 0, 30));
    pass_at(reading(2024, 3, 1, 10, 0, 33));  // 31 and 32 had no pass
    EXPECT_EQ(alarm_boxes(1).size(), 1u);
    ASSERT_EQ(persk::alarms.size(), 1u);
    EXPECT_EQ(persk::alarms[0].label, "Not yet.");
}

TEST_F(tick, the_first_pass_counts_only_its_own_second_and_a_clock_set_back_fires_nothing_between) {
    add_alarm("Just gone.", 10, 0, 29);
    pass_at(reading(2024, 3, 1, 10, 0, 30));
    pass_at(reading(2024, 3, 1, 9, 0, 0));  // the clock went back an hour
    add_alarm("In between.", 9, 30, 0);
    pass_at(reading(2024, 3, 1, 9, 0, 1));
    program::workers::join_all();
    gui_test::pump(50);
    EXPECT_TRUE(dialogs->of_kind("message").empty());
    EXPECT_EQ(persk::alarms.size(), 2u);
}

TEST_F(tick, the_seconds_missed_over_midnight_are_met) {
    add_alarm("Midnight.", 0, 0, 1);
    pass_at(reading(2024, 3, 1, 23, 59, 59));
    pass_at(reading(2024, 3, 2, 0, 0, 2));
    EXPECT_EQ(alarm_boxes(1).size(), 1u);
    EXPECT_TRUE(persk::alarms.empty());
}

TEST_F(tick, an_alarm_whose_sound_cannot_be_played_still_shows_its_box) {
    persk::alarmsound = "no such sound";
    add_alarm("Silent.", 10, 0, 30);
    pass_at(reading(2024, 3, 1, 10, 0, 30));
    EXPECT_EQ(alarm_boxes(1).size(), 1u);
}

TEST_F(tick, the_status_line_counts_down_to_the_sync_and_names_the_signed_in_services) {
    int syncs = 0;
    window->sync_work = [&] { ++syncs; };
    window->tick_pass();  // sync_time is 0: the first pass starts a sync
    EXPECT_EQ(window->status->GetValue().utf8_string(),
              "Time until next sync: " + dalvo::english_time(0 - epoch_now) + ". Syncing: None.");
    program::workers::join_all();
    EXPECT_EQ(syncs, 1);
    EXPECT_EQ(persk::sync_time, epoch_now + 3600);

    epoch_now += 1;
    persk::mao = std::make_shared<dalvo::cloud::microsoft_calendar_client>(
        std::pair<std::string, std::string>{"app", "secret"}, nullptr);
    window->tick_pass();
    EXPECT_EQ(window->status->GetValue().utf8_string(),
              "Time until next sync: " + dalvo::english_time(3599) + ". Syncing: Microsoft Calendar,");
    persk::gao = std::make_shared<dalvo::cloud::google_calendar_client>(std::make_shared<dalvo::cloud::google_credentials>(
        "token", "refresh", "http://127.0.0.1:9/token", "client", "secret", std::vector<std::string>{}));
    window->tick_pass();
    EXPECT_TRUE(window->status->GetValue().EndsWith(". Syncing: Google Calendar, Microsoft Calendar,"));
    program::workers::join_all();
    EXPECT_EQ(syncs, 1);  // no second sync within the hour
}

TEST_F(tick, time_and_date_fields_follow_the_settings_and_the_day) {
    pass_at(reading(2024, 3, 1, 14, 5, 9));
    EXPECT_EQ(window->clock->GetValue(), "14:05:09");
    EXPECT_EQ(window->date->GetValue(), "Friday, March 1st 2024");
    persk::show_seconds = false;
    pass_at(reading(2024, 3, 1, 14, 5, 10));
    EXPECT_EQ(window->clock->GetValue(), "14:05");
    window->date->ChangeValue("typed over");
    pass_at(reading(2024, 3, 2, 0, 0, 1));
    EXPECT_EQ(window->date->GetValue(), "Saturday, March 2nd 2024");
}

TEST_F(tick, a_finished_sync_regroups_the_focused_view_and_recounts_the_days) {
    persk::last_reminder = 0;  // keep the minute's scan out of the record
    pass_at(reading(2024, 3, 1, 10, 0, 1));
    EXPECT_TRUE(recorder()->calls.empty());
    persk::refresh = 1;
    recorder()->view_focused = "Category View.";
    pass_at(reading(2024, 3, 1, 10, 0, 2));
    EXPECT_EQ(persk::refresh, 0);
    EXPECT_EQ(recorder()->calls, (std::vector<std::string>{"change_view Category View.", "update_days"}));
    recorder()->calls.clear();
    persk::refresh = 1;
    recorder()->view_focused = "";  // no focused row: by date
    pass_at(reading(2024, 3, 1, 10, 0, 3));
    EXPECT_EQ(recorder()->calls, (std::vector<std::string>{"change_view Date View.", "update_days"}));
}

TEST_F(tick, reminders_come_at_the_events_minute_and_in_each_advance_window_of_events_ahead) {
    const auto now_reading = reading(2024, 3, 1, 10, 0, 5);
    add_event(event_at(2024, 3, 1, 10, 0, "Now."));
    add_event(event_at(2024, 3, 2, 10, 0, "Same time tomorrow, no flags."));
    add_event(event_at(2024, 3, 1, 10, 15, "Fifteen.", {true, false, false}));
    add_event(event_at(2024, 3, 1, 11, 0, "Hour.", {false, true, false}));
    add_event(event_at(2024, 3, 2, 10, 0, "Day.", {false, false, true}));
    add_event(event_at(2024, 3, 1, 10, 15, "Fifteen, not asked.", {false, true, true}));
    add_event(event_at(2024, 3, 1, 9, 45, "Past by fifteen.", {true, true, true}));
    add_event(event_at(2024, 2, 29, 10, 0, "Past by a day.", {true, true, true}));
    add_event(event_at(2024, 3, 1, 10, 14, "Fourteen.", {true, true, true}));
    pass_at(now_reading);
    EXPECT_EQ(reminder_texts(), (std::vector<std::string>{
                                    "Now.",
                                    "You have a reminder in 15 minutes set as: Fifteen.",
                                    "You have a reminder in an hour set as: Hour.",
                                    "You have a reminder tomorrow set as: Day.",
                                }));
    // The same minute is scanned once.
    pass_at(reading(2024, 3, 1, 10, 0, 6));
    EXPECT_EQ(reminder_texts().size(), 4u);
    EXPECT_EQ(persk::last_reminder, 0);
}

TEST_F(tick, the_advance_windows_have_exclusive_bounds) {
    struct window_case {
        int seconds_ahead;
        bool reminds;
    };
    // The event is at 10:20:00; the pass comes that many seconds before it.
    for (const window_case& each : {window_case{880, false}, window_case{881, true}, window_case{900, true},
                                    window_case{919, true}, window_case{920, false}}) {
        SCOPED_TRACE(each.seconds_ahead);
        dialogs->asked.clear();
        persk::last_reminder = -1;
        {
            std::lock_guard lock(persk::events_mutex);
            persk::events = {event_at(2024, 3, 1, 10, 20, "Edge.", {true, false, false})};
        }
        window->fix_events_work = [] {};
        const int at = 10 * 3600 + 20 * 60 - each.seconds_ahead;
        pass_at(reading(2024, 3, 1, at / 3600, at / 60 % 60, at % 60));
        EXPECT_EQ(reminder_texts().size(), each.reminds ? 1u : 0u);
    }
}

TEST_F(tick, the_scan_shows_its_boxes_without_the_events_lock_while_later_passes_and_changes_go_on) {
    add_event(event_at(2024, 3, 1, 10, 0, "First."));
    add_event(event_at(2024, 3, 1, 10, 0, "Second."));
    bool lock_was_free = true;
    int nested = 0;
    dialogs->while_open = [&](const gui_test::question& box) {
        if (box.text != "First.") return;
        std::unique_lock lock(persk::events_mutex, std::try_to_lock);
        lock_was_free = lock.owns_lock();
        if (lock.owns_lock()) persk::events.clear();  // as a pull replacing the store would
        lock.unlock();
        // The timer's next pass runs inside the open box.
        set_time(reading(2024, 3, 1, 10, 0, 2));
        window->tick_pass();
        ++nested;
    };
    pass_at(reading(2024, 3, 1, 10, 0, 1));
    EXPECT_TRUE(lock_was_free);
    EXPECT_EQ(nested, 1);
    EXPECT_EQ(reminder_texts(), (std::vector<std::string>{"First.", "Second."}));
    EXPECT_EQ(window->clock->GetValue(), "10:00:02");
}

TEST_F(tick, a_reminder_whose_sound_fails_still_shows_and_the_upkeep_runs) {
    persk::alarmsound = "no such sound";
    add_event(event_at(2024, 3, 1, 10, 0, "Loud.", {false, false, false}, "Repetitive."));
    add_event(event_at(2024, 3, 1, 10, 15, "Soon.", {true, false, false}, "Single."));
    int upkeep = 0;
    window->fix_events_work = [&] { ++upkeep; };
    recorder()->calls.clear();
    pass_at(reading(2024, 3, 1, 10, 0, 0));
    EXPECT_EQ(reminder_texts(), (std::vector<std::string>{"Loud.", "You have a reminder in 15 minutes set as: Soon."}));
    EXPECT_EQ(upkeep, 1);
    EXPECT_EQ(recorder()->calls, std::vector<std::string>{"update_days"});
}

TEST_F(tick, the_chime_sounds_at_second_0_of_the_minutes_its_rule_names) {
    struct chime_case {
        const char* rule;
        int minute;
        int second;
        bool chimes;
    };
    for (const chime_case& each : {chime_case{"Hourly.", 0, 0, true}, chime_case{"Hourly.", 0, 1, false},
                                   chime_case{"Hourly.", 30, 0, false}, chime_case{"Every 15 minutes.", 45, 0, true},
                                   chime_case{"Every 30 minutes.", 15, 0, false},
                                   chime_case{"Only on the 45th minute.", 45, 0, true}, chime_case{"Never.", 0, 0, false}}) {
        SCOPED_TRACE(std::string(each.rule) + " " + std::to_string(each.minute) + ":" + std::to_string(each.second));
        persk::handle.reset();
        persk::bong = each.rule;
        persk::last_reminder = each.minute;  // no scan
        pass_at(reading(2024, 3, 1, 11, each.minute, each.second));
        EXPECT_EQ(persk::handle != nullptr, each.chimes);
    }
}

TEST_F(tick, a_finished_chime_is_let_go_by_a_later_pass_and_the_sound_output_closes) {
    persk::handle.reset();
    persk::bong = "Hourly.";
    persk::last_reminder = 0;  // no scan
    pass_at(reading(2024, 3, 1, 11, 0, 0));
    ASSERT_NE(persk::handle, nullptr);
    EXPECT_TRUE(platform::sound_output_is_open());
    persk::handle->stop();  // as if it had played to its end
    pass_at(reading(2024, 3, 1, 11, 0, 1));
    EXPECT_EQ(persk::handle, nullptr);
    EXPECT_FALSE(platform::sound_output_is_open());
}

TEST_F(tick, a_wake_up_request_shows_the_main_screen_panel_and_is_consumed) {
    window->changescreen(persk::fake_event("Clock."));
    window->Hide();
    std::ofstream(folder / "open.pid") << "hello";
    window->tick_pass();
    EXPECT_FALSE(std::filesystem::exists(folder / "open.pid"));
    EXPECT_TRUE(window->IsShown());
    EXPECT_TRUE(window->mainpanel->IsShown());
    // Shown as a switch: the Clock screen goes, and the Main Screen's shortcuts hold.
    EXPECT_FALSE(window->timepanel->IsShown());
    EXPECT_EQ(persk::which, "Main Screen.");
}

// Counts the moves of a list's cursor, however they are made: GTK tells each one.
class cursor_moves {
public:
    explicit cursor_moves(platform::report_list* list) : tree_(list->GtkGetTreeView()) {
        handler_ = g_signal_connect(tree_, "cursor-changed", G_CALLBACK(+[](GtkTreeView*, gpointer count) {
                                        ++*static_cast<int*>(count);
                                    }),
                                    &count_);
    }
    ~cursor_moves() { g_signal_handler_disconnect(tree_, handler_); }
    int count() const { return count_; }

private:
    GtkWidget* tree_;
    gulong handler_ = 0;
    int count_ = 0;
};

// A screen reader takes a list cursor put down while the window shows for news and breaks off
// the window's name: hidden by Ctrl+H on another screen, reached by Down in the Main Screen's
// list or by Alt+2, the window is woken with no cursor moved on the way.
TEST_F(tick, a_wake_up_after_hiding_on_another_screen_moves_no_list_cursor) {
    wxUIActionSimulator keys;
    const struct {
        const char* route;
        std::function<void()> leave;
    } routes[] = {
        {"Down in the Main Screen's list", [&] { keys.Char(WXK_DOWN); }},
        {"Alt+2", [&] { keys.Char('2', wxMOD_ALT); }},
    };
    for (const auto& route : routes) {
        SCOPED_TRACE(route.route);
        window->changescreen(persk::fake_event("Main Screen."));
        window->Raise();
        window->info1->SetFocus();
        ASSERT_TRUE(gui_test::pump_until([&] { return wxWindow::FindFocus() == window->info1; }));
        route.leave();
        ASSERT_TRUE(gui_test::pump_until([] { return persk::which == "Clock."; }));
        keys.Char('h', wxMOD_CONTROL);
        ASSERT_TRUE(gui_test::pump_until([&] { return !window->IsShown(); }));
        gui_test::pump(50);

        cursor_moves main_list(window->info1);
        cursor_moves clock_list(window->info2);
        std::ofstream(folder / "open.pid") << "hello";
        window->tick_pass();
        gui_test::pump(150);
        EXPECT_TRUE(window->IsShown());
        EXPECT_EQ(persk::which, "Main Screen.");
        EXPECT_EQ(window->info1->GetFocusedItem(), 0);
        EXPECT_EQ(wxWindow::FindFocus(), window->info1);
        EXPECT_EQ(main_list.count(), 0);
        EXPECT_EQ(clock_list.count(), 0);
    }
}

TEST_F(tick, a_second_in_which_nothing_changes_writes_no_field_and_refreshes_no_list) {
    window->changescreen(persk::fake_event("Main Screen."));  // its fields in sight
    persk::show_seconds = false;  // the Time text changes once a minute
    persk::sync_time = epoch_now + 1800;
    add_event(event_at(2024, 3, 5, 9, 0, "First."));
    add_event(event_at(2024, 3, 5, 9, 30, "Second."));
    add_event(event_at(2024, 3, 5, 10, 0, "Third."));
    {
        std::lock_guard lock(persk::events_mutex);
        for (auto& record : persk::events) record.datestr = dalvo::date_text(record.year, record.month, record.day);
    }
    int upkeep = 0;
    window->fix_events_work = [&] { ++upkeep; };
    recorder()->Mywin::change_view(std::string("Date View."));  // the real Events screen, filled
    pass_at(reading(2024, 3, 1, 10, 0, 5));
    ASSERT_EQ(window->events->GetItemCount(), 3);
    window->events->Focus(1);  // where the user reads

    gui_test::field_watch time_writes(window->clock), date_writes(window->date), status_writes(window->status);
    recorder()->calls.clear();
    pass_at(reading(2024, 3, 1, 10, 0, 6));  // the system time stands still: the Status text too
    EXPECT_EQ(time_writes.writes(), 0);
    EXPECT_EQ(date_writes.writes(), 0);
    EXPECT_EQ(status_writes.writes(), 0);
    EXPECT_TRUE(recorder()->calls.empty());
    EXPECT_EQ(window->events->GetFocusedItem(), 1);

    // A new minute with the store and the day as they were: the upkeep runs, the lists stay.
    pass_at(reading(2024, 3, 1, 10, 1, 0));
    EXPECT_EQ(upkeep, 2);
    EXPECT_GT(time_writes.writes(), 0);
    EXPECT_EQ(date_writes.writes(), 0);
    EXPECT_TRUE(recorder()->calls.empty());
    EXPECT_EQ(window->events->GetFocusedItem(), 1);

    // The store changed: the next minute refills them.
    add_event(event_at(2024, 3, 5, 11, 0, "Fourth."));
    pass_at(reading(2024, 3, 1, 10, 2, 0));
    EXPECT_EQ(recorder()->calls, std::vector<std::string>{"update_days"});
    // So does a new day, with the store unchanged.
    recorder()->calls.clear();
    pass_at(reading(2024, 3, 2, 0, 0, 1));
    EXPECT_EQ(recorder()->calls, std::vector<std::string>{"update_days"});
    EXPECT_GT(date_writes.writes(), 0);
}

// The toolkit's idle pass after a pass goes over the windows shown; with the window hidden it would
// walk nothing, so the tick starts none. The real timer drives the passes here.
TEST_F(tick, the_real_timers_passes_start_the_toolkits_idle_pass_only_while_the_window_is_shown) {
    int passes = 0;
    window->read_epoch = [&] {
        ++passes;
        return epoch_now;
    };
    int idle_passes = 0;
    const std::function<void(wxIdleEvent&)> count_idle = [&](wxIdleEvent& event) {
        ++idle_passes;
        event.Skip();
    };
    const auto settle = [] {
        // Every event the display has for us queued, then everything ready dispatched.
        gdk_display_sync(gdk_display_get_default());
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
    };
    wxTheApp->Bind(wxEVT_IDLE, count_idle);
    for (const bool shown : {false, true, false}) {
        SCOPED_TRACE(shown ? "shown" : "hidden");
        window->Show(shown);
        settle();
        idle_passes = 0;
        const int before = passes;
        window->start_tick_timer();
        while (passes == before) g_main_context_iteration(nullptr, TRUE);
        window->timer.Stop();
        settle();
        EXPECT_EQ(idle_passes > 0, shown);
    }
    wxTheApp->Unbind(wxEVT_IDLE, count_idle);
}

// Fields nobody can see, their window hidden or another screen shown, are not rewritten each
// second nor told to a screen reader. The moment they show again they read what the last pass
// wrote, before the focus can land on them.
TEST_F(tick, fields_out_of_sight_are_not_rewritten_and_are_current_the_moment_they_show_again) {
    wxUIActionSimulator keys;
    const struct {
        const char* way;
        std::function<void()> leave, come_back, focus_time;
    } ways[] = {
        {"the window hidden, then woken by a second start",
         [&] {
             wxCommandEvent press(wxEVT_BUTTON);
             window->hidew(press);
         },
         [&] {
             std::ofstream(folder / "open.pid") << "hello";
             window->wake_up();
         },
         [&] {
             // Where the window manager would put it back as the window becomes active.
             window->Raise();
             window->clock->SetFocus();
         }},
        {"another screen shown, then the Main Screen again",
         [&] { window->changescreen(persk::fake_event("Clock.")); },
         [&] { window->changescreen(persk::fake_event("Main Screen.")); },
         [&] {
             ASSERT_TRUE(gui_test::pump_until([&] { return wxWindow::FindFocus() == window->info1; }));
             keys.Char(WXK_TAB);
         }},
    };
    // What the Time field shows as GTK gives it the focus, which the screen reader hears of.
    std::optional<std::string> time_at_focus;
    const gulong focus_heard = g_signal_connect(
        window->clock->GetHandle(), "focus-in-event",
        G_CALLBACK(+[](GtkWidget* entry, GdkEvent*, gpointer seen) {
            *static_cast<std::optional<std::string>*>(seen) = gtk_entry_get_text(GTK_ENTRY(entry));
            return FALSE;
        }),
        &time_at_focus);
    const auto on_screen = [&] {
        return std::vector<std::string>{gui_test::screen_text(window->clock), gui_test::screen_text(window->date),
                                        gui_test::screen_text(window->status)};
    };
    const auto status_text = [&] {
        return "Time until next sync: " + dalvo::english_time(persk::sync_time - epoch_now) + ". Syncing: None.";
    };
    int day = 1;
    for (const auto& way : ways) {
        SCOPED_TRACE(way.way);
        persk::sync_time = epoch_now + 1800;
        window->changescreen(persk::fake_event("Main Screen."));
        window->Raise();
        window->clock->SetFocus();
        ASSERT_TRUE(gui_test::pump_until([&] { return wxWindow::FindFocus() == window->clock; }));
        pass_at(reading(2024, 3, day, 23, 59, 58));
        const std::vector<std::string> before = on_screen();
        EXPECT_EQ(before[0], "23:59:58");

        way.leave();
        ASSERT_FALSE(window->clock->IsShownOnScreen());
        {
            gui_test::field_watch time(window->clock), date(window->date), status(window->status);
            // Over midnight: the date changes too.
            for (int second : {59, 60, 61}) {
                epoch_now += 1;
                pass_at(reading(2024, 3, day + second / 60, second / 60 ? 0 : 23, second / 60 ? 0 : 59, second % 60));
            }
            for (const gui_test::field_watch* each : {&time, &date, &status}) {
                EXPECT_EQ(each->writes(), 0);
                EXPECT_EQ(each->text_changes(), 0);
            }
        }
        EXPECT_EQ(on_screen(), before);
        const std::string next_day = day == 1 ? "Saturday, March 2nd 2024" : "Sunday, March 3rd 2024";
        const std::vector<std::string> last_pass{"00:00:01", next_day, status_text()};
        // Nothing was worked out for them: their value is what they show.
        EXPECT_EQ(window->clock->GetValue().utf8_string(), before[0]);

        time_at_focus.reset();
        way.come_back();
        EXPECT_EQ(on_screen(), last_pass);  // nothing handled since: they are current as they show
        way.focus_time();
        ASSERT_TRUE(gui_test::pump_until([&] { return time_at_focus.has_value(); }));
        EXPECT_EQ(*time_at_focus, last_pass[0]);
        ++day;
    }
    g_signal_handler_disconnect(window->clock->GetHandle(), focus_heard);
}

TEST_F(tick, the_first_minute_is_scanned_once_the_loader_has_filled_the_store) {
    persk::event_record now_event = event_at(2024, 3, 1, 10, 0, "At the start.");
    persk::event_record soon = event_at(2024, 3, 1, 10, 15, "Soon.", {true, false, false});
    for (auto* record : {&now_event, &soon}) record->datestr = dalvo::date_text(2024, 3, 1);
    platform::paths::write_file_atomically(folder / "events.dat", dalvo::codec::encode_events({now_event, soon}));
    window->store_loaded = dalvo::events_loaded;  // the real loader's word

    pass_at(reading(2024, 3, 1, 10, 0, 1));  // the first pass comes before the loader
    EXPECT_TRUE(reminder_texts().empty());
    EXPECT_EQ(persk::last_reminder, -1);

    std::atomic<bool> loaded{false};
    std::thread loader([&] {
        dalvo::load_settings(folder.string());
        loaded = true;
    });
    // Its window work is done on this thread.
    const bool finished = gui_test::pump_until([&] { return loaded.load(); });
    loader.join();
    ASSERT_TRUE(finished);

    pass_at(reading(2024, 3, 1, 10, 0, 2));
    EXPECT_EQ(reminder_texts(),
              (std::vector<std::string>{"At the start.", "You have a reminder in 15 minutes set as: Soon."}));
    EXPECT_EQ(persk::last_reminder, 0);
    pass_at(reading(2024, 3, 1, 10, 0, 3));
    EXPECT_EQ(reminder_texts().size(), 2u);
}

TEST_F(tick, a_chime_that_cannot_be_opened_leaves_the_fields_and_the_scan_to_the_pass_and_is_logged_once) {
    std::ostringstream log;
    auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(log);
    sink->set_pattern("%v");
    platform::log::shared_sink()->add_sink(sink);
    persk::handle.reset();
    persk::bong = "Every 15 minutes.";
    persk::bongsound = "no such sound";
    add_event(event_at(2024, 3, 1, 11, 0, "Eleven."));
    add_event(event_at(2024, 3, 1, 11, 15, "Quarter past."));
    window->fix_events_work = [] {};  // the events stay though the real clock has passed them
    window->date->ChangeValue("");
    pass_at(reading(2024, 3, 1, 11, 0, 0));
    EXPECT_EQ(window->clock->GetValue(), "11:00:00");
    EXPECT_EQ(window->date->GetValue(), "Friday, March 1st 2024");
    EXPECT_EQ(reminder_texts(), std::vector<std::string>{"Eleven."});
    EXPECT_EQ(persk::handle, nullptr);
    pass_at(reading(2024, 3, 1, 11, 15, 0));
    EXPECT_EQ(window->clock->GetValue(), "11:15:00");
    EXPECT_EQ(reminder_texts(), (std::vector<std::string>{"Eleven.", "Quarter past."}));
    platform::log::shared_sink()->remove_sink(sink);

    const std::string text = log.str();
    const auto first = text.find("chime:");
    ASSERT_NE(first, std::string::npos) << text;
    EXPECT_EQ(text.find("chime:", first + 1), std::string::npos) << text;
}

}  // namespace
