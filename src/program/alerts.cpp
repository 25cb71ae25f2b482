// The alerts of a fired alarm or timer and the reminders of an event.
#include <wx/msgdlg.h>

#include "platform/audio.hpp"
#include "persk/play.hpp"
#include "platform/log.hpp"
#include "program/modal.hpp"
#include "program/mywin.hpp"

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

std::string alarm_file() {
    return "sounds/" + persk::alarmsound + ".ogg";
}

}  // namespace

void Mywin::timecomplete() {
    alarm_alert(alarm_file());
}

void Mywin::alarm_alert(const std::string& file) {
    auto sound = alert_sound(file, true, std::nullopt);
    // The box belongs to the toolkit thread; this thread waits until it is closed, or until the
    // window closes and the box is dropped.
    on_ui([] { program::dialogs().message("This is your set alarm/timer.", "Hello!", wxOK | wxICON_INFORMATION); });
    if (sound) sound->stop();
}

void Mywin::do_reminder(const persk::event_record& what) {
    std::shared_ptr<platform::sound_stream> sound;
    const bool silent = what.alarmtype == "None.";
    const bool once = what.alarmtype == "Single.";
    if (!silent) sound = alert_sound(alarm_file(), !once, persk::appvolume);
    program::dialogs().message(what.text, "Reminder!", wxOK | wxICON_INFORMATION);
    if (!sound) return;
    if (once) {
        // Left to play to its end.
        lingering_sounds_.push_back(sound);
    } else {
        sound->stop();
    }
}

void Mywin::do_reminder2(const persk::event_record& what, const std::string& how) {
    std::shared_ptr<platform::sound_stream> sound;
    if (what.alarmtype != "None.") sound = alert_sound(alarm_file(), false, std::nullopt);
    program::dialogs().message("You have a reminder " + how + " set as: " + what.text, "Reminder!",
                               wxOK | wxICON_INFORMATION);
    if (sound) sound->stop();
}

void Mywin::let_finished_sounds_go() {
    std::erase_if(lingering_sounds_, [](const auto& sound) { return !sound->is_playing(); });
    // With no stream left the sound output closes, and its mixing thread stops while idle.
    persk::let_finished_handle_go();
}
