// The real file and folder dialogs belong to the main window, so that the keyboard comes back to it
// when they close; they open in a real folder and take a path typed after Ctrl+L. The real alert boxes open in the order their alerts fired, one over the other
// without nesting, and each closes, with its own sound, the moment it is answered.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>

#include <gtk/gtk.h>
#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include "gui/support/pump.hpp"
#include "gui/support/window_fixture.hpp"
#include "platform/audio.hpp"
#include "platform/box_stack.hpp"
#include "program/workers.hpp"

namespace {

using gui_test::reading;
using steady = std::chrono::steady_clock;

// Stands in for the user: notes the window each modal dialog belongs to, and cancels it.
class cancelling_hook : public wxModalDialogHook {
public:
    std::vector<wxWindow*> parents;

protected:
    int Enter(wxDialog* dialog) override {
        parents.push_back(dialog->GetParent());
        return wxID_CANCEL;
    }
    void Exit(wxDialog*) override {}
};

class modal_dialogs : public gui_test::window_fixture {};

TEST_F(modal_dialogs, the_file_and_folder_dialogs_belong_to_the_main_window) {
    persk::frame = window;
    program::install_dialogs(nullptr);  // the real dialogs
    window->changescreen(persk::fake_event("Calendar."));
    cancelling_hook user;
    user.Register();
    EXPECT_EQ(program::dialogs().open_file("Choose.", "Calendar File (*.ics)|*.ics"), std::nullopt);
    EXPECT_EQ(program::dialogs().choose_folder("Choose."), std::nullopt);
    EXPECT_EQ(user.parents, (std::vector<wxWindow*>{window, window}));
}

// Stands in for the user at GTK's file and folder choosers: notes the folder each opens in, and
// types `keys` once it has the keyboard.
class chooser_user : public wxModalDialogHook {
public:
    std::function<void(wxUIActionSimulator&)> keys;
    std::vector<std::string> opened_in;
    bool gave_up = false;

protected:
    int Enter(wxDialog* dialog) override {
        GtkWidget* chooser = dialog->GetHandle();
        // The file dialog passes through here once more on its way to the toolkit's own.
        if (!GTK_IS_FILE_CHOOSER(chooser) || chooser == chooser_) return wxID_NONE;
        chooser_ = chooser;
        typed_ = false;
        active_handler_ = g_signal_connect(chooser, "notify::is-active", G_CALLBACK(on_active), this);
        // Only keeps a chooser that never takes the keys from hanging the test.
        limit_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
            gave_up = true;
            gtk_dialog_response(GTK_DIALOG(chooser_), GTK_RESPONSE_CANCEL);
        });
        limit_.StartOnce(30000);
        return wxID_NONE;
    }
    void Exit(wxDialog* dialog) override {
        if (dialog->GetHandle() != chooser_) return;
        limit_.Stop();
        if (chooser_ && active_handler_) g_signal_handler_disconnect(chooser_, active_handler_);
        chooser_ = nullptr;
        active_handler_ = 0;
    }

private:
    static void on_active(GtkWindow* chooser, GParamSpec*, chooser_user* self) {
        if (!gtk_window_is_active(chooser) || self->typed_) return;
        self->typed_ = true;
        // The folder the user sees as it opens.
        gchar* folder = gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(chooser));
        self->opened_in.push_back(folder ? folder : "");
        g_free(folder);
        // After the toolkit's handling of the focus change, as the user's keys would come.
        wxTheApp->CallAfter([self] {
            wxUIActionSimulator user;
            self->keys(user);
        });
    }

    GtkWidget* chooser_ = nullptr;
    gulong active_handler_ = 0;
    bool typed_ = false;
    wxTimer limit_;
};

// Scripted messages, the real file and folder choosers.
class real_choosers : public gui_test::scripted_dialogs {
public:
    std::optional<std::string> open_file(const std::string& message, const std::string& wildcard) override {
        return program::system_dialogs().open_file(message, wildcard);
    }
    std::optional<std::string> choose_folder(const std::string& message) override {
        return program::system_dialogs().choose_folder(message);
    }
};

class choosers : public gui_test::window_fixture {
protected:
    void SetUp() override {
        window_fixture::SetUp();
        persk::frame = window;
        dialogs = std::make_shared<real_choosers>();
        program::install_dialogs(dialogs);
        window->changescreen(persk::fake_event("Calendar."));
        user.Register();
    }
    void TearDown() override {
        user.Unregister();
        window_fixture::TearDown();
    }
    std::vector<std::string> messages() const {
        std::vector<std::string> texts;
        for (const gui_test::question& each : dialogs->of_kind("message")) texts.push_back(each.text);
        return texts;
    }
    static std::string home() {
        const char* home = std::getenv("HOME");
        return home ? home : "";
    }
    // Ctrl+L, the path, Return: what a keyboard user types into a chooser.
    static std::function<void(wxUIActionSimulator&)> typed(const std::string& path) {
        return [path](wxUIActionSimulator& keys) {
            keys.Char('l', wxMOD_CONTROL);
            keys.Text(path.c_str());
            keys.Char(WXK_RETURN);
        };
    }

    chooser_user user;
    wxCommandEvent click;
};

TEST_F(choosers, the_export_takes_a_folder_typed_after_ctrl_l_and_opens_there_next_time) {
    namespace fs = std::filesystem;
    const fs::path typed_folder = folder / "typed folder";
    fs::create_directories(typed_folder);
    const fs::path file = typed_folder / "Exported from Merivane.ics";

    user.keys = typed(typed_folder.string());
    window->exportics(click);
    EXPECT_FALSE(user.gave_up);
    ASSERT_EQ(user.opened_in, std::vector<std::string>{home()});
    EXPECT_TRUE(fs::exists(file));
    EXPECT_EQ(messages(), std::vector<std::string>{"Calendar exported successfully!"});

    // The next export opens where the last went; Alt+O takes that folder.
    fs::remove(file);
    user.keys = [](wxUIActionSimulator& keys) { keys.Char('o', wxMOD_ALT); };
    window->exportics(click);
    EXPECT_FALSE(user.gave_up);
    EXPECT_EQ(user.opened_in, (std::vector<std::string>{home(), typed_folder.string()}));
    EXPECT_TRUE(fs::exists(file));
    EXPECT_EQ(messages().size(), 2u);
}

TEST_F(choosers, the_import_opens_in_the_home_folder) {
    user.keys = [](wxUIActionSimulator& keys) { keys.Char(WXK_ESCAPE); };
    window->importics(click);
    EXPECT_FALSE(user.gave_up);
    EXPECT_EQ(user.opened_in, std::vector<std::string>{home()});
    EXPECT_TRUE(messages().empty());
}

// A message box as it was first seen on screen.
struct seen_box {
    GtkWindow* window;
    std::string title;
    std::string text;
    steady::time_point at;
    int x = 0;
    int y = 0;
};

// The message boxes on screen now.
std::vector<GtkWindow*> boxes_on_screen() {
    std::vector<GtkWindow*> found;
    GList* all = gtk_window_list_toplevels();
    for (GList* each = all; each; each = each->next) {
        if (GTK_IS_MESSAGE_DIALOG(each->data) && gtk_widget_get_mapped(GTK_WIDGET(each->data))) {
            found.push_back(GTK_WINDOW(each->data));
        }
    }
    g_list_free(all);
    return found;
}

bool on_screen(GtkWindow* box) {
    for (GtkWindow* each : boxes_on_screen()) {
        if (each == box) return true;
    }
    return false;
}

// One sound an alert started.
struct started_sound {
    std::shared_ptr<platform::sound_stream> stream;
};

// The real boxes of real alerts, fired by the tick's passes, their sounds watched.
class alert_boxes : public gui_test::window_fixture {
protected:
    void SetUp() override {
        platform::open_audio();
        window_fixture::SetUp();
        persk::frame = window;
        program::install_dialogs(nullptr);  // the real boxes
        persk::alarmsound = "bong";
        window->alert_sound = [this](const std::string& file, bool loop, std::optional<double> volume) {
            auto stream = program::start_alert_sound(file, loop, volume);
            std::lock_guard lock(mutex);
            started.push_back({stream});
            return stream;
        };
    }
    void TearDown() override {
        window_fixture::TearDown();
        // The exit closed every box, and the alarm threads are gone with their sounds.
        EXPECT_TRUE(boxes_on_screen().empty());
        EXPECT_EQ(program::workers::running(), 0);
        EXPECT_EQ(playing(), 0);
        std::lock_guard lock(mutex);
        for (auto& sound : started) {
            if (sound.stream) sound.stream->stop();
        }
    }

    void pass_at(int hour, int minute, int second) {
        set_time(reading(2024, 3, 1, hour, minute, second));
        window->tick_pass();
    }
    void add_event(int hour, int minute, const std::string& text, std::vector<bool> reminders) {
        persk::event_record record;
        record.year = 2024;
        record.month = 3;
        record.day = 1;
        record.hour = hour;
        record.minute = minute;
        record.text = text;
        record.alarmtype = "None.";
        record.category = "Work";
        record.reminders = std::move(reminders);
        std::lock_guard lock(persk::events_mutex);
        persk::events.push_back(record);
    }
    // Notes each box the first time it is on screen.
    void look() {
        for (GtkWindow* box : boxes_on_screen()) {
            if (std::any_of(seen.begin(), seen.end(), [box](const seen_box& one) { return one.window == box; }))
                continue;
            seen_box one{box, gtk_window_get_title(box) ? gtk_window_get_title(box) : "", "", steady::now()};
            gchar* text = nullptr;
            g_object_get(box, "text", &text, nullptr);
            one.text = text ? text : "";
            g_free(text);
            gtk_window_get_position(box, &one.x, &one.y);
            seen.push_back(one);
        }
    }
    bool wait_for_boxes(std::size_t count) {
        return gui_test::pump_until(
            [&] {
                look();
                return seen.size() >= count;
            },
            std::chrono::seconds(30));
    }
    int playing() {
        std::lock_guard lock(mutex);
        int count = 0;
        for (const auto& sound : started) count += sound.stream && sound.stream->is_playing() ? 1 : 0;
        return count;
    }
    int sounds_started() {
        std::lock_guard lock(mutex);
        return static_cast<int>(started.size());
    }
    bool has_keyboard(GtkWindow* box) {
        return gui_test::pump_until([&] { return gtk_window_is_active(box) == TRUE; });
    }
    void press_enter() {
        wxUIActionSimulator keys;
        keys.Char(WXK_RETURN);
    }

    std::mutex mutex;
    std::vector<started_sound> started;
    std::vector<seen_box> seen;
};

constexpr const char* alarm_text = "This is your set alarm/timer.";
// Long enough that a screen reader takes longer over it than the longest wait of the box after it.
constexpr const char* long_reminder =
    "Dentist at the new practice on the corner of the High Street, on the "
    "second floor, by the lift.";

TEST_F(alert_boxes, open_in_firing_order_each_after_the_one_under_it_was_read_and_within_the_bound) {
    persk::alarms.push_back({"Tea.", 10, 0, 0});
    add_event(10, 0, long_reminder, {false, false, false});
    add_event(10, 15, "Call the garage.", {true, false, false});
    // One pass fires the alarm on a thread of its own, then raises both reminders on this one: the
    // alarm's box comes first all the same.
    const steady::time_point fired = steady::now();
    pass_at(10, 0, 0);
    ASSERT_TRUE(wait_for_boxes(3));

    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].title, "Hello!");
    EXPECT_EQ(seen[0].text, alarm_text);
    EXPECT_EQ(seen[1].title, "Reminder!");
    EXPECT_EQ(seen[1].text, long_reminder);
    EXPECT_EQ(seen[2].title, "Reminder!");
    EXPECT_EQ(seen[2].text, "You have a reminder in 15 minutes set as: Call the garage.");
    // The alarm's title, text and button take a screen reader some four seconds at its usual pace.
    EXPECT_GE(seen[1].at - seen[0].at, std::chrono::seconds(4));
    // The third waits for the second to be read only as long as the bound allows: it opens once the
    // longest wait since its alert fired is over, well before the long text was read.
    EXPECT_GE(seen[2].at - fired, platform::longest_box_wait);
    EXPECT_LT(seen[2].at - seen[1].at, std::chrono::seconds(6));
    // Each stands off the one under it, and the newest has the keyboard.
    for (std::size_t n = 1; n < seen.size(); ++n) {
        EXPECT_NE(seen[n].x, seen[n - 1].x) << n;
        EXPECT_NE(seen[n].y, seen[n - 1].y) << n;
    }
    EXPECT_TRUE(has_keyboard(seen[2].window));
    // The alarm's thread still waits for its box: its sound loops on.
    EXPECT_EQ(program::workers::running(), 1);
    EXPECT_EQ(playing(), 1);
}

TEST_F(alert_boxes, enter_on_a_box_while_the_next_waits_closes_it_at_once_and_the_next_opens) {
    persk::alarms.push_back({"First.", 10, 0, 0});
    persk::alarms.push_back({"Second.", 10, 0, 1});
    pass_at(10, 0, 0);
    ASSERT_TRUE(wait_for_boxes(1));
    pass_at(10, 0, 1);
    // The second box waits for the first to be read; Enter on the first in that time.
    ASSERT_TRUE(gui_test::pump_until([&] { return sounds_started() == 2 && playing() == 2; }));
    ASSERT_TRUE(has_keyboard(seen[0].window));
    ASSERT_EQ(boxes_on_screen().size(), 1u);
    press_enter();

    ASSERT_TRUE(gui_test::pump_until([&] { return !on_screen(seen[0].window); }));
    // Its alarm's thread returns and stops its sound; the other goes on.
    EXPECT_TRUE(gui_test::pump_until([&] { return program::workers::running() == 1; }));
    EXPECT_EQ(playing(), 1);
    // The waiting box opens at once, well before the first would have been read, and has the
    // keyboard.
    ASSERT_TRUE(wait_for_boxes(2));
    EXPECT_LT(seen[1].at - seen[0].at, std::chrono::seconds(4));
    EXPECT_EQ(seen[1].text, alarm_text);
    EXPECT_TRUE(has_keyboard(seen[1].window));
    press_enter();
    EXPECT_TRUE(gui_test::pump_until([&] { return program::workers::running() == 0; }));
    EXPECT_TRUE(boxes_on_screen().empty());
    EXPECT_EQ(playing(), 0);
}

TEST_F(alert_boxes, answering_the_lower_box_closes_it_and_stops_only_its_sound_and_the_top_stays) {
    persk::alarms.push_back({"First.", 10, 0, 0});
    persk::alarms.push_back({"Second.", 10, 0, 0});
    pass_at(10, 0, 0);
    ASSERT_TRUE(wait_for_boxes(2));
    ASSERT_TRUE(has_keyboard(seen[1].window));
    ASSERT_EQ(playing(), 2);
    // The user goes to the lower box (as Alt+Tab does) and presses Enter there.
    gtk_window_present(seen[0].window);
    ASSERT_TRUE(has_keyboard(seen[0].window));
    press_enter();

    ASSERT_TRUE(gui_test::pump_until([&] { return !on_screen(seen[0].window); }));
    EXPECT_TRUE(gui_test::pump_until([&] { return program::workers::running() == 1; }));
    EXPECT_EQ(playing(), 1);
    EXPECT_TRUE(on_screen(seen[1].window));
    // The box left takes the keyboard back, and Enter closes it too.
    ASSERT_TRUE(has_keyboard(seen[1].window));
    press_enter();
    EXPECT_TRUE(gui_test::pump_until([&] { return program::workers::running() == 0; }));
    EXPECT_TRUE(boxes_on_screen().empty());
    EXPECT_EQ(playing(), 0);
}

TEST_F(alert_boxes, closing_the_top_box_gives_the_keyboard_back_to_the_one_under_it) {
    persk::alarms.push_back({"First.", 10, 0, 0});
    persk::alarms.push_back({"Second.", 10, 0, 0});
    pass_at(10, 0, 0);
    ASSERT_TRUE(wait_for_boxes(2));
    ASSERT_TRUE(has_keyboard(seen[1].window));
    press_enter();
    ASSERT_TRUE(gui_test::pump_until([&] { return !on_screen(seen[1].window); }));
    EXPECT_TRUE(has_keyboard(seen[0].window));
    EXPECT_TRUE(gui_test::pump_until([&] { return program::workers::running() == 1; }));
    EXPECT_EQ(playing(), 1);
}

TEST_F(alert_boxes, the_exit_closes_the_boxes_open_and_waiting_and_their_alarms_end) {
    persk::alarms.push_back({"First.", 10, 0, 0});
    persk::alarms.push_back({"Second.", 10, 0, 0});
    pass_at(10, 0, 0);
    ASSERT_TRUE(wait_for_boxes(1));
    ASSERT_TRUE(gui_test::pump_until([&] { return playing() == 2; }));
    // The second box still waits for the first to be read; the exit ends both alarms (TearDown
    // checks that no box, thread or sound is left).
    end_window();
}

}  // namespace
