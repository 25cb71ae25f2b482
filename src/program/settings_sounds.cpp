// The alarm sound, the chime sound and the volume: each choice is stored at once and heard once.
#include <exception>
#include <memory>
#include <mutex>

#include "persk/persk.hpp"
#include "persk/play.hpp"
#include "platform/audio.hpp"
#include "platform/log.hpp"
#include "program/mywin.hpp"

namespace {

double current_volume() {
    // The sync thread reads it too, through play.
    std::lock_guard lock(persk::state_mutex);
    return persk::appvolume;
}

// Stops the short sound held in `handle` and plays the sound `name` once in its place, at the
// application volume. A sound that cannot be opened leaves the old one stopped and throws.
void preview(const std::string& name) {
    const std::string file = "sounds/" + name + ".ogg";
    const double volume = current_volume();
    persk::replace_handle([&] {
        auto stream = std::make_shared<platform::sound_stream>(file);
        stream->set_volume(volume);
        return stream;
    });
}

// A preview that cannot be played changes no setting and shows nothing; the screen goes on.
bool previewed(const std::string& name) {
    try {
        preview(name);
        return true;
    } catch (const std::exception& failure) {
        platform::log::get("program")->debug("sound preview of \"{}\": {}", name, failure.what());
        return false;
    }
}

}  // namespace

void Mywin::changesound_to(const std::string& name) {
    if (previewed(name)) persk::alarmsound = name;
}

void Mywin::changesound2_to(const std::string& name) {
    if (previewed(name)) persk::bongsound = name;
}

void Mywin::change_volume(wxCommandEvent&) {
    {
        std::lock_guard lock(persk::state_mutex);
        persk::appvolume = sld->GetValue() / 100.0;
    }
    // The slider always lets the user hear the alarm sound at the new volume.
    previewed(persk::alarmsound);
}
