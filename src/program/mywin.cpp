#include "program/mywin.hpp"

#include <exception>
#include <future>

#include <wx/sizer.h>
#include <wx/thread.h>

#include "platform/accessible.hpp"
#include "platform/config.hpp"
#include "platform/http.hpp"
#include "platform/timezones.hpp"
#include "platform/vantrel.hpp"
#include "dalvo/cloud/json_api.hpp"
#include "dalvo/data_files.hpp"
#include "dalvo/fix_events.hpp"

namespace {

std::optional<long long> guard_number() {
    try {
        return std::stoll(platform::config::get("token"));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

double system_seconds() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

// A piece of window work that a worker waits for.
struct Mywin::ui_request {
    enum class state { waiting, done, dropped };
    std::function<void()> work;
    std::mutex mutex;
    std::condition_variable changed;
    state outcome = state::waiting;
    std::exception_ptr failure;

    void finish(state how, std::exception_ptr error = nullptr) {
        {
            std::lock_guard lock(mutex);
            if (outcome != state::waiting) return;
            outcome = how;
            failure = error;
        }
        changed.notify_all();
    }
};

Mywin::Mywin(wxWindow* parent, const wxString& title, screens_at when)
    : read_clock(platform::tz::machine_now),
      read_epoch(system_seconds),
      save_work(dalvo::save),
      // The upkeep judges events past on the clock the tick reminds by, read once per pass.
      fix_events_work([this] {
          const platform::tz::local_time present = read_clock();
          dalvo::fix_events([present] { return present; });
      }),
      store_loaded(dalvo::events_loaded),
      alert_sound(program::start_alert_sound) {
    persk::frame = this;
    // A new run may reach the services again after an earlier window's end (tests build several).
    platform::http::allow_requests();
    Create(parent, wxID_ANY, title, wxDefaultPosition, wxSize(350, 250), wxDEFAULT_FRAME_STYLE);
    SetName("Merivane.");
    SetBackgroundStyle(wxBG_STYLE_SYSTEM);
    platform::show_keyboard_focus(this);
    platform::announce_when_shown(this);
    ids_.new_event = NewControlId();
    ids_.add_clock = NewControlId();
    ids_.hide = NewControlId();
    for (int& id : ids_.alt) id = NewControlId();
    bind_shortcut_commands();
    Bind(wxEVT_CHILD_FOCUS, &Mywin::focus_moved, this);
    Bind(wxEVT_IDLE, &Mywin::focus_came_to_rest, this);
    // The screens and sub-screens fill the window one at a time.
    SetSizer(new wxBoxSizer(wxVERTICAL));
    setup_main();
    persk::token = guard_number();
    if (when == screens_at::once) {
        for (const std::string& name : persk::screens) build_screen(name);
    }
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { endit(); });
    vantrel::run("Merivane", persk::version, persk::portable.load());
}

void Mywin::build_screen(const std::string& name) {
    wxPanel* built = nullptr;
    if (name == "Clock." && !timepanel) {
        setup_time();
        built = timepanel;
    } else if (name == "Calendar." && !calendarpanel) {
        setup_calendar();
        built = calendarpanel;
    } else if (name == "Events." && !eventspanel) {
        setup_events();
        built = eventspanel;
    } else if (name == "Settings." && !settingspanel) {
        setup_settings();
        built = settingspanel;
    }
    // Built behind the screen shown, or before any: it stays hidden until a switch shows it.
    if (built) built->Hide();
}

namespace {

bool takes_idle_events(const wxWindow* window) {
    return wxIdleEvent::GetMode() == wxIDLE_PROCESS_ALL || window->HasExtraStyle(wxWS_EX_PROCESS_IDLE);
}

// wx's own pass, but not below a hidden window: a top-level one (a dialog) has a pass of its own.
bool idle_pass(wxWindow* window, wxIdleEvent& event) {
    bool more = false;
    window->OnInternalIdle();
    if (takes_idle_events(window)) {
        event.SetEventObject(window);
        window->HandleWindowEvent(event);
        more = event.MoreRequested();
    }
    for (wxWindow* child : window->GetChildren())
        if (!child->IsTopLevel() && child->IsShown() && idle_pass(child, event)) more = true;
    return more;
}

}  // namespace

bool Mywin::SendIdleEvents(wxIdleEvent& event) {
    if (!IsShown()) {
        OnInternalIdle();
        if (!takes_idle_events(this)) return false;
        event.SetEventObject(this);
        HandleWindowEvent(event);
        return event.MoreRequested();
    }
    return idle_pass(this, event);
}

Mywin::~Mywin() {
    // The fields are destroyed by the base class's destructor, after this one: a field losing
    // the focus then would run a handler of a window whose own members are gone.
    release_field_handlers();
    // Nor may a focus move while the children go reach the list of retired panels.
    Unbind(wxEVT_CHILD_FOCUS, &Mywin::focus_moved, this);
    Unbind(wxEVT_IDLE, &Mywin::focus_came_to_rest, this);
    close_ui_gate();
    timer.Stop();
    timer2.Stop();
    if (persk::frame == this) persk::frame = nullptr;
    if (persk::cl == this) persk::cl = nullptr;
}

void Mywin::release_field_handlers() {
    using focus_handler = void (Mywin::*)(wxFocusEvent&);
    const auto release = [this](wxWindow* field, focus_handler gained, focus_handler lost) {
        if (!field) return;
        field->Unbind(wxEVT_SET_FOCUS, gained, this);
        field->Unbind(wxEVT_KILL_FOCUS, lost, this);
    };
    release(clock, &Mywin::clockfocus, &Mywin::clockend);
    release(date, &Mywin::datefocus, &Mywin::dateend);
    release(status, &Mywin::statusfocus, &Mywin::statusend);
    release(temptime, &Mywin::temptimefocus, &Mywin::temptimeend);
    release(t4, &Mywin::lyricsfocus, &Mywin::lyricsend);
    // Nor may a field that asks this window for its text as it shows ask it then.
    for (wxTextCtrl* field : std::initializer_list<wxTextCtrl*>{clock, date, status, temptime}) {
        if (auto* live = dynamic_cast<platform::live_field*>(field)) live->when_shown(nullptr);
    }
}

bool Mywin::on_ui(std::function<void()> work) {
    if (wxThread::IsMain()) {
        // Already on the toolkit thread: waiting for ourselves would never end.
        {
            std::lock_guard lock(ui_mutex_);
            if (ui_closed_) return false;
        }
        work();
        return true;
    }
    auto request = std::make_shared<ui_request>();
    request->work = std::move(work);
    {
        std::lock_guard lock(ui_mutex_);
        if (ui_closed_) return false;
        ui_pending_.push_back(request);
    }
    CallAfter([this, request] {
        {
            std::lock_guard lock(ui_mutex_);
            if (ui_closed_) return;  // already dropped
            ui_pending_.remove(request);
        }
        try {
            request->work();
            request->finish(ui_request::state::done);
        } catch (...) {
            request->finish(ui_request::state::done, std::current_exception());
        }
    });
    std::unique_lock lock(request->mutex);
    request->changed.wait(lock, [&] { return request->outcome != ui_request::state::waiting; });
    if (request->failure) std::rethrow_exception(request->failure);
    return request->outcome == ui_request::state::done;
}

void Mywin::close_ui_gate() {
    std::list<std::shared_ptr<ui_request>> dropped;
    {
        std::lock_guard lock(ui_mutex_);
        ui_closed_ = true;
        dropped.swap(ui_pending_);
    }
    for (auto& request : dropped) request->finish(ui_request::state::dropped);
    // A pull waiting to retry a throttled service gives up, so the exit does not wait for it.
    dalvo::cloud::end_retry_waits();
}
