// The alerts of a fired alarm or timer and the reminders of an event.
#include <future>

#include <wx/weakref.h>

#include "persk/play.hpp"
#include "platform/audio.hpp"
#include "platform/log.hpp"
#include "program/modal.hpp"
#include "program/mywin.hpp"
#include "program/workers.hpp"

namespace program {

// Opens and starts the alarm sound. A sound that cannot be played is logged and the alert goes
// on without it: the message is what must not be lost.
std::shared_ptr<platform::sound_stream> start_alert_sound(const std::string& file, bool loop,
                                                          std::optional<double> volume) {
    try {
        auto sound = std::make_shared<platform::sound_stream>(file);
        if (volume) sound->set_volume(*volume);
        sound->play(loop);
        return sound;
    } catch (const std::exception& failure) {
        platform::log::get("program")->debug("alert sound {}: {}", file, failure.what());
        return nullptr;
    }
}

}  // namespace program

namespace {

std::string alarm_file() { return "sounds/" + persk::alarmsound + ".ogg"; }

}  // namespace

void Mywin::timecomplete() {
    // The turn is taken here, on the toolkit thread, so boxes come in the order the alarms fired;
    // the thread waits for its box, which the toolkit thread shows without waiting.
    const program::alert_turns::turn turn = alert_turns_.take();
    program::workers::start("alarm", [this, file = alarm_file(), turn] { alarm_alert(file, turn); });
}

void Mywin::alarm_alert(const std::string& file, std::optional<program::alert_turns::turn> turn) {
    std::shared_ptr<platform::sound_stream> sound;
    try {
        sound = alert_sound(file, true, std::nullopt);
    } catch (...) {
        // No box comes for this turn: the ones after it are not held back.
        if (turn) on_ui([&] { alert_turns_.hand(*turn, std::nullopt); });
        throw;
    }
    // The box belongs to the toolkit thread, which shows it and goes on; this thread waits for its
    // answer, or until the window closes and the box goes with it.
    auto answer = std::make_shared<std::promise<void>>();
    std::future<void> answered = answer->get_future();
    const bool asked = on_ui([&] {
        alert_turns_.hand(
            turn ? *turn : alert_turns_.take(),
            program::alert_box{"This is your set alarm/timer.", "Hello!", [answer] { answer->set_value(); }});
    });
    if (asked) answered.wait();
    if (sound) sound->stop();
}

void Mywin::do_reminder(const persk::event_record& what) {
    std::shared_ptr<platform::sound_stream> sound;
    const bool silent = what.alarmtype == "None.";
    const bool once = what.alarmtype == "Single.";
    if (!silent) sound = alert_sound(alarm_file(), !once, persk::appvolume);
    const auto closed = [self = wxWeakRef<Mywin>(this), sound, once] {
        if (!sound) return;
        if (!once) {
            sound->stop();
        } else if (self) {
            // Left to play to its end.
            self->lingering_sounds_.push_back(sound);
        }
    };
    alert_turns_.hand(alert_turns_.take(), program::alert_box{what.text, "Reminder!", closed});
}

void Mywin::do_reminder2(const persk::event_record& what, const std::string& how) {
    std::shared_ptr<platform::sound_stream> sound;
    if (what.alarmtype != "None.") sound = alert_sound(alarm_file(), false, std::nullopt);
    const auto closed = [sound] {
        if (sound) sound->stop();
    };
    alert_turns_.hand(alert_turns_.take(),
                      program::alert_box{"You have a reminder " + how + " set as: " + what.text, "Reminder!", closed});
}

void Mywin::close_alerts() {
    alert_turns_.drop_waiting();
    program::dialogs().close_alerts();
}

void Mywin::let_finished_sounds_go() {
    std::erase_if(lingering_sounds_, [](const auto& sound) { return !sound->is_playing(); });
    // With no stream left the sound output closes, and its mixing thread stops while idle.
    persk::let_finished_handle_go();
}
