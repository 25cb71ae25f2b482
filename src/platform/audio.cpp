#include "platform/audio.hpp"

#include <algorithm>
#include <atomic>

#include "platform/audio_plugin.hpp"
#include "platform/plugin.hpp"

namespace platform {

namespace {

using audio_plugin::table;

// Set once the first stream has loaded the sound plugin, which then stays.
std::atomic<const table*> kept_player{nullptr};

const table& player() {
    if (const table* kept = kept_player.load()) return *kept;
    try {
        const table& loaded = plugin::kept<table>("audio");
        kept_player = &loaded;
        return loaded;
    } catch (const plugin::load_error& failure) {
        throw audio_error(std::string("the sound output cannot be loaded: ") + failure.what());
    }
}

}  // namespace

void open_audio() {
    std::string error;
    bool opened = false;
    try {
        // Loaded for the check alone and let go again: a run that plays nothing keeps no sound
        // library mapped. A stream made meanwhile holds the plugin on its own.
        plugin::library once("audio");
        opened = once.entry<table>().check_output(error);
    } catch (const plugin::load_error& failure) {
        error = std::string("the sound output cannot be loaded: ") + failure.what();
    }
    if (!opened) throw audio_error(error);
}

bool sound_output_is_open() {
    const table* kept = kept_player.load();
    return kept && kept->output_is_open();
}

struct sound_stream::impl {
    const table& plugin;
    void* stream;
    double volume = 1.0;
};

sound_stream::sound_stream(const std::string& file) : self_(nullptr) {
    const table& plugin = player();
    std::string error;
    void* stream = plugin.open_stream(file, error);
    if (!stream) throw audio_error(error);
    self_ = new impl{plugin, stream};
}

sound_stream::~sound_stream() {
    self_->plugin.close_stream(self_->stream);
    delete self_;
}

void sound_stream::set_volume(double volume) {
    self_->volume = volume >= 0.0 ? std::min(volume, 1.0) : 0.0;  // NaN counts as silence
    self_->plugin.set_volume(self_->stream, self_->volume);
}

double sound_stream::volume() const { return self_->volume; }

void sound_stream::play(bool loop) {
    std::string error;
    if (!self_->plugin.play(self_->stream, loop, error)) throw audio_error(error);
}

void sound_stream::stop() { self_->plugin.stop(self_->stream); }

bool sound_stream::is_playing() const { return self_->plugin.is_playing(self_->stream); }

}  // namespace platform
