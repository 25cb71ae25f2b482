// The sound plugin: platform's sound streams played with SDL2_mixer.
#include <algorithm>
#include <mutex>
#include <new>
#include <stdexcept>
#include <vector>

#include <SDL.h>
#include <SDL_mixer.h>

#include "platform/audio_plugin.hpp"

namespace {

struct audio_error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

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
    // In static storage rather than on the heap: when the plugin is let go after the start's
    // check, nothing of it is left behind.
    alignas(mixer) static unsigned char storage[sizeof(mixer)];
    static mixer* instance = new (storage) mixer;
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
}

// Called with the mixer locked; false with the reason in `error`.
bool output_opened(mixer& m, std::string& error) {
    try {
        open_output(m);
    } catch (const audio_error& failure) {
        error = failure.what();
        return false;
    }
    return true;
}

// Called with the mixer locked, once no stream is left.
void close_output(mixer& m) {
    if (!m.open) return;
    Mix_CloseAudio();
    // Mix_OpenAudio starts the audio subsystem when it is not running; stopping it here lets the
    // next open begin from the same state.
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    std::vector<bool>().swap(m.taken);  // its memory too: the plugin may be let go next
    m.open = false;
}

void let_go_of_output() {
    auto& m = the_mixer();
    std::lock_guard lock(m.mutex);
    if (--m.streams == 0) close_output(m);
}

// Called with the mixer locked.
int take_channel(mixer& m) {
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

bool check_output(std::string& error) {
    auto& m = the_mixer();
    std::lock_guard lock(m.mutex);
    if (m.open) return true;
    const bool opened = output_opened(m, error);
    if (m.streams == 0) {
        close_output(m);
        // Nothing of SDL is left running, not even its data for this thread (kept here rather than
        // released at the thread's end, which would hold the plugin for the thread's life).
        SDL_Quit();
        SDL_TLSCleanup();
    }
    return opened;
}

bool open_output_and_keep_it(std::string& error) {
    auto& m = the_mixer();
    std::lock_guard lock(m.mutex);
    return output_opened(m, error);
}

bool output_is_open() {
    auto& m = the_mixer();
    std::lock_guard lock(m.mutex);
    return m.open;
}

struct stream {
    Mix_Chunk* chunk = nullptr;
    int channel = -1;
};

void* open_stream(const std::string& file, std::string& error) {
    release_sdl_thread_data_at_thread_end();
    auto& m = the_mixer();
    // Decoded under the lock: SDL chooses its format converters at the first conversion of the
    // process without a lock of its own, and two first loads at once could find none.
    std::lock_guard lock(m.mutex);
    if (!output_opened(m, error)) return nullptr;
    // The file is opened and closed here: SDL_mixer 2.6 does not close it when decoding fails.
    SDL_RWops* source = SDL_RWFromFile(file.c_str(), "rb");
    Mix_Chunk* chunk = nullptr;
    if (!source) {
        error = "cannot open the sound " + file + ": " + SDL_GetError();
    } else {
        chunk = Mix_LoadWAV_RW(source, 0);
        SDL_RWclose(source);
        if (!chunk) error = "cannot load the sound " + file + ": " + Mix_GetError();
    }
    if (!chunk) {
        if (m.streams == 0) close_output(m);
        return nullptr;
    }
    // The new stream keeps the output open until it is let go.
    ++m.streams;
    return new stream{chunk, take_channel(m)};
}

void close_stream(void* opened) {
    auto* self = static_cast<stream*>(opened);
    Mix_HaltChannel(self->channel);
    Mix_FreeChunk(self->chunk);
    give_back_channel(self->channel);
    delete self;
    let_go_of_output();  // last: the chunk above belongs to this open
}

void set_volume(void* opened, double volume) {
    Mix_Volume(static_cast<stream*>(opened)->channel, static_cast<int>(volume * MIX_MAX_VOLUME + 0.5));
}

bool play(void* opened, bool loop, std::string& error) {
    release_sdl_thread_data_at_thread_end();
    auto* self = static_cast<stream*>(opened);
    if (Mix_PlayChannel(self->channel, self->chunk, loop ? -1 : 0) < 0) {
        error = std::string("cannot play a sound: ") + Mix_GetError();
        return false;
    }
    return true;
}

void stop(void* opened) {
    release_sdl_thread_data_at_thread_end();
    Mix_HaltChannel(static_cast<stream*>(opened)->channel);
}

bool is_playing(void* opened) { return Mix_Playing(static_cast<stream*>(opened)->channel) != 0; }

const platform::audio_plugin::table operations{check_output, open_output_and_keep_it, output_is_open, open_stream,
                                               close_stream, set_volume, play, stop, is_playing};

}  // namespace

extern "C" __attribute__((visibility("default"))) const void* merivane_audio_entry() { return &operations; }
