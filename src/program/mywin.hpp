// The main window. One class; its member functions live in one file per screen or concern
// (main_screen.cpp, switching.cpp, tick.cpp, alerts.cpp, prompt.cpp, exit.cpp, ...), and each
// screen's members are declared in a file of its own under members/.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <wx/accel.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/slider.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/weakref.h>

#include "persk/fake_event.hpp"
#include "persk/persk.hpp"
#include "persk/types.hpp"
#include "persk/window.hpp"
#include "platform/call_timer.hpp"
#include "platform/display_field.hpp"
#include "platform/timezones.hpp"
#include "platform/ui_list.hpp"
#include "program/alert_turns.hpp"
#include "program/text.hpp"

namespace program {
// The alerts' sound: `file` started looping or once, at `volume` or the stream's own; nullptr when
// it cannot be played.
std::shared_ptr<platform::sound_stream> start_alert_sound(const std::string& file, bool loop,
                                                          std::optional<double> volume);
}  // namespace program

class Mywin : public wxFrame, public persk::main_window {
public:
    // How the constructor builds the screens: all five at once, or the Main Screen alone and each
    // of the other four on its first need (nothing stands between the start and the first shown
    // screen, and a run holds only the screens it has shown).
    enum class screens_at { once, main_first };
    Mywin(wxWindow* parent, const wxString& title, screens_at when = screens_at::once);
    // Builds the named screen unless it is built; every way to a screen (a switch, the wizard)
    // comes through here first. The tick and the workers' window work leave unbuilt screens
    // alone: each fills itself from the store as it is built.
    void build_screen(const std::string& name);
    ~Mywin() override;

    // What the data module and the sync ask of the window (persk::main_window).
    bool on_ui(std::function<void()> work) override;
    std::string focused_view() override;
    void change_view(const std::string& view) override;
    void update_days(int unused = 0) override;
    template <class Event>
        requires requires(const Event& event) { event.GetText(); }
    void change_view(const Event& event) {
        change_view(program::text_of(event));
    }

    // Screen switching and shortcuts (switching.cpp).
    void changescreen(platform::list_event& event) { changescreen_to(program::text_of(event)); }
    template <class Event>
        requires requires(const Event& event) { event.GetText(); }
    void changescreen(const Event& event) {
        changescreen_to(program::text_of(event));
    }
    void changescreen_to(const std::string& name);
    void handle_keyboard(const std::string& name);
    void alt1(wxCommandEvent& event);
    void alt2(wxCommandEvent& event);
    void alt3(wxCommandEvent& event);
    void alt4(wxCommandEvent& event);
    void alt5(wxCommandEvent& event);
    void hide(wxCommandEvent& event);
    // Ctrl+H and Hide Window.: the window goes, the screens stay as they are.
    void hide_window();
    // Shows a sub-screen's panel; a screen's panel is shown through the switch.
    void showpanel(wxWindow* panel);
    // Closes every open sub-screen: the clock ones, the calendar picker, the day view or notes
    // editor, the event information and the wizard.
    void close_subscreens();
    // Puts a screen or sub-screen panel in the window's layout, where it fills the window while shown.
    void fill_window_with(wxWindow* panel);
    // Gives the window at least the room the shown panel needs, never less than it has.
    void make_room_for_shown();
    // Hides the five screens, for a panel that is to be the one thing shown.
    void hide_screens();
    // Takes a sub-screen's panel out of sight and out of the layout (subscreens.cpp); it is freed
    // once the focus has landed elsewhere and moved on again, so a screen reader has heard where
    // the focus went.
    void retire_subscreen(wxWindow* panel);
    // Whether `panel` went and waits to be freed.
    bool retired(const wxWindow* panel) const;
    // Shows a sub-screen's panel, then gives `first` the focus.
    void present_subscreen(wxWindow* panel, wxWindow* first);
    // A screen's "Screen Selection." list, its own row focused and selected before the switch is bound.
    platform::report_list* make_screen_list(wxWindow* panel, int own_row);
    wxAcceleratorTable accel_tbl;

    // The one-second tick (tick.cpp).
    void handle_time();
    void tick_pass();
    void start_tick_timer();
    // Milliseconds to just after the turn of the next second, where every pass lands.
    static int next_tick_delay();
    void wake_up();
    // Whether the Main Screen is shown and no other screen or sub-screen is.
    bool main_screen_alone() const;
    void fire_due_alarms(const platform::tz::local_time& reading);
    // The Main Screen's Time, Date and Status as of `reading` and the system time `now`.
    void write_main_fields(const platform::tz::local_time& reading, double now);
    void chime(int minute);
    void scan_reminders(const platform::tz::local_time& reading);
    // Refills the Calendar days and the Events list when the store or the day changed since.
    void refresh_lists_if_changed(const platform::tz::local_time& reading);
    // The clock the tick reads: the machine's local wall clock, and the system time in seconds.
    std::function<platform::tz::local_time()> read_clock;
    std::function<double()> read_epoch;
    // The work of the sync thread the tick starts, and of the save thread the exit starts.
    std::function<void()> sync_work;
    std::function<void()> save_work;
    // The minute's upkeep of the event store (fix_events).
    std::function<void()> fix_events_work;
    // Whether the loader has filled the store; the minute's reminder scan waits for it.
    std::function<bool()> store_loaded;

    // Alarm and reminder alerts (alerts.cpp). Each box is shown without waiting for it; the
    // reminders return once their box is asked for, and close their sound when it is closed.
    // timecomplete is a fired alarm or timer (toolkit thread): it returns at once, and a thread of
    // its own loops the alarm sound until the alert's box is closed.
    void timecomplete();
    void do_reminder(const persk::event_record& what);
    void do_reminder2(const persk::event_record& what, const std::string& how);
    // The body of a fired alarm's thread: the sound file chosen when it fired, and its box's turn.
    void alarm_alert(const std::string& file, std::optional<program::alert_turns::turn> turn);
    // Closes every alert box, shown or waiting (the exit); their alerts end.
    void close_alerts();
    // Opens and starts an alert's sound (program::start_alert_sound; tests watch it here).
    std::function<std::shared_ptr<platform::sound_stream>(const std::string& file, bool loop,
                                                          std::optional<double> volume)>
        alert_sound;
    // Forgets the reminder sounds that were left to play and have ended.
    void let_finished_sounds_go();

    // The text prompt (prompt.cpp).
    std::string ask(const std::string& message, bool new_lines = true);

    // The exit (exit.cpp). Runs once; the rest of the end happens in finish_exit.
    void endit();
    void endit(wxCommandEvent&) { endit(); }
    void endit(wxCloseEvent&) { endit(); }
    void bind_exit(wxButton* button);
    bool ending() const { return ending_; }
    // The end when the display is gone: the save of endit, waited for until `deadline`, without a
    // call into the toolkit (exit.cpp).
    void end_without_display(std::chrono::steady_clock::time_point deadline);

    // The screens.
#include "program/members/main_screen.inc"
#include "program/members/clock_screen.inc"
#include "program/members/calendar_screen.inc"
#include "program/members/events_screen.inc"
#include "program/members/wizard.inc"
#include "program/members/settings_screen.inc"
#include "program/members/sync.inc"

private:
    void bind_shortcut_commands();
    // Unbinds the focus handlers of the window's fields (see the destructor).
    void release_field_handlers();
    struct ui_request;
    // Drops every request a worker still waits on; later requests are refused.
    void close_ui_gate();
    std::mutex ui_mutex_;
    bool ui_closed_ = false;
    std::list<std::shared_ptr<ui_request>> ui_pending_;

    // The toolkit's idle pass, after each wake-up, for the window and what of it is shown: no one
    // sees or reaches a hidden window or screen, and a screen takes its pending idle work as it
    // shows (settle() in switching.cpp).
    bool SendIdleEvents(wxIdleEvent& event) override;
    // Frees the retired panels whose focus change a screen reader has had time to tell.
    void focus_moved(wxChildFocusEvent& event);
    // The handling of the events in hand is over: where the focus landed is where it rests.
    void focus_came_to_rest(wxIdleEvent& event);
    struct retired_panel {
        wxWeakRef<wxWindow> panel;
        // The control the focus went to once the panel had gone.
        wxWeakRef<wxWindow> landed_on;
        bool focus_landed = false;
        // Whether the handling that moved the focus there is over.
        bool settled = false;
    };
    std::vector<retired_panel> retired_;

    bool ending_ = false;
    std::string last_tick_failure_;
    std::string last_chime_failure_;
    // What the Calendar days and the Events list were last filled from (store and day).
    std::optional<std::size_t> lists_store_key_;
    std::optional<int> lists_day_;
    bool compacted_after_load_ = false;
    std::vector<std::shared_ptr<platform::sound_stream>> lingering_sounds_;
    program::alert_turns alert_turns_{[this](std::function<void()> work) { CallAfter(std::move(work)); }};
    // Seconds of the local wall clock (days and seconds of the day) at the tick's previous pass.
    std::optional<long long> last_alarm_pass_;
    // A wake-up request was found that could not be removed: it is looked at again next pass.
    bool wake_request_left_ = false;
    // Fixed command identifiers of the shortcuts.
    struct shortcut_ids {
        int alt[5];
        int new_event;
        int add_clock;
        int hide;
    } ids_{};
};
