// The operations of the sound plugin (libmerivane_audio.so, SDL2_mixer), behind platform's audio.
// Nothing crosses as an exception: a failure comes back as its text.
#pragma once

#include <string>

namespace platform::audio_plugin {

struct table {
    // Opens the output once to see that it can be, and closes it again unless a stream lives.
    // With no stream alive the sound library is left as it was before, so the plugin may go.
    bool (*check_output)(std::string& error);
    // Opens the output and leaves it open: the check of a process that ends right after, for
    // which waiting for the output to close would only delay the answer.
    bool (*open_output_and_keep_it)(std::string& error);
    bool (*output_is_open)();
    // A loaded sound; null with the reason in `error`.
    void* (*open_stream)(const std::string& file, std::string& error);
    void (*close_stream)(void* stream);
    void (*set_volume)(void* stream, double volume);
    bool (*play)(void* stream, bool loop, std::string& error);
    void (*stop)(void* stream);
    bool (*is_playing)(void* stream);
};

}  // namespace platform::audio_plugin
