#include "platform/audio.hpp"

#include <algorithm>
#include <mutex>
#include <vector>

#include <SDL.h>
#include <SDL_mixer.h>

#include "platform/log.hpp"

namespace platform {

namespace {

// The output, the mixer's channels and which of them a stream holds. The output is open only
// while a stream lives: an open output keeps SDL's audio thread mixing silence. Never destroyed:
// streams kept in static objects of other modules may still be released while the process ends.
struct mixer {
    std::mutex mutex;
    bool open = false;
    int streams = 0;  // streams alive; each one's chunk was loaded under the current open
    std::vector<bool> taken;
};

mixer& the_mixer() {
    static auto* instance = new mixer;
    return *instance;
}

// SDL keeps per-thread data (its error text) that it frees only for threads it made itself.
// Sounds are played and stopped from our own worker threads, a new one per sync, so each thread
// that calls in frees that data when it ends.
void release_sdl_thread_data_at_thread_end() {
    struct releaser {
        ~releaser() { SDL_TLSCleanup(); }
    };
    thread_local releaser at_end;
    (void)at_end;
}

// Called with the mixer locked.
void open_output(mixer& m) {
    if (m.open) return;
    // Without this SDL installs its own SIGINT and SIGTERM handlers and the program no longer ends on them.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (Mix_OpenAudio(MIX_DEFAULT_FREQUENCY, MIX_DEFAULT_FORMAT, 2, 2048) != 0) {
        std::string reason = Mix_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        throw audio_error("cannot open the sound output: " + reason);
    }
    Mix_Init(MIX_INIT_OGG);
    m.taken.assign(static_cast<std::size_t>(Mix_AllocateChannels(-1)), false);
    m.open = true;
    log::get("audio")->debug("sound output opened");
}

// Called with the mixer locked, once no stream is left.
void close_output(mixer& m) {
    if (!m.open) return;
    Mix_CloseAudio();
    // Mix_OpenAudio starts the audio subsystem when it is not running; stopping it here lets the
    // next open begin from the same state.
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    m.taken.clear();
    m.open = false;
    log::get("audio")->debug("sound output closed");
}

// A new stream keeps the output open until it is let go.
void hold_output() {
    release_sdl_thread_data_at_thread_end();
    auto& m = the_mixer();
    std::lock_guard lock(m.mutex);
    open_output(m);
    ++m.streams;
}

void let_go_of_output() {
    auto& m = the_mixer();
    std::lock_guard lock(m.mutex);
    if (--m.streams == 0) close_output(m);
}

int take_channel() {
    auto& m = the_mixer();
    std::lock_guard lock(m.mutex);
    auto free = std::find(m.taken.begin(), m.taken.end(), false);
    if (free == m.taken.end()) {
        auto count = std::max<std::size_t>(8, m.taken.size() * 2);
        Mix_AllocateChannels(static_cast<int>(count));
        m.taken.resize(count, false);
        free = std::find(m.taken.begin(), m.taken.end(), false);
    }
    *free = true;
    int channel = static_cast<int>(free - m.taken.begin());
    Mix_Volume(channel, MIX_MAX_VOLUME);  // a volume left by the stream that had it before
    return channel;
}

void give_back_channel(int channel) {
    auto& m = the_mixer();
    std::lock_guard lock(m.mutex);
    m.taken[static_cast<std::size_t>(channel)] = false;
}

}  // namespace

void open_audio() {
    release_sdl_thread_data_at_thread_end();
    auto& m = the_mixer();
    std::lock_guard lock(m.mutex);
    if (m.open) return;
    open_output(m);
    if (m.streams == 0) close_output(m);
}

bool sound_output_is_open() {
    auto& m = the_mixer();
    std::lock_guard lock(m.mutex);
    return m.open;
}

struct sound_stream::impl {
    Mix_Chunk* chunk = nullptr;
    int channel = -1;
    double volume = 1.0;
};

sound_stream::sound_stream(const std::string& file) : self_(new impl) {
    try {
        hold_output();
    } catch (...) {
        delete self_;
        throw;
    }
    try {
        // The file is opened and closed here: SDL_mixer 2.6 does not close it when decoding fails.
        SDL_RWops* source = SDL_RWFromFile(file.c_str(), "rb");
        if (!source) throw audio_error("cannot open the sound " + file + ": " + SDL_GetError());
        self_->chunk = Mix_LoadWAV_RW(source, 0);
        SDL_RWclose(source);
        if (!self_->chunk) throw audio_error("cannot load the sound " + file + ": " + Mix_GetError());
    } catch (...) {
        delete self_;
        let_go_of_output();
        throw;
    }
    self_->channel = take_channel();
}

sound_stream::~sound_stream() {
    Mix_HaltChannel(self_->channel);
    Mix_FreeChunk(self_->chunk);
    give_back_channel(self_->channel);
    delete self_;
    let_go_of_output();  // last: the chunk above belongs to this open
}

void sound_stream::set_volume(double volume) {
    self_->volume = volume >= 0.0 ? std::min(volume, 1.0) : 0.0;  // NaN counts as silence
    Mix_Volume(self_->channel, static_cast<int>(self_->volume * MIX_MAX_VOLUME + 0.5));
}

double sound_stream::volume() const { return self_->volume; }

void sound_stream::play(bool loop) {
    release_sdl_thread_data_at_thread_end();
    if (Mix_PlayChannel(self_->channel, self_->chunk, loop ? -1 : 0) < 0) {
        throw audio_error(std::string("cannot play a sound: ") + Mix_GetError());
    }
}

void sound_stream::stop() {
    release_sdl_thread_data_at_thread_end();
    Mix_HaltChannel(self_->channel);
}

bool sound_stream::is_playing() const { return Mix_Playing(self_->channel) != 0; }

}  // namespace platform
