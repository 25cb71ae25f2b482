// Sound output: one Ogg file per stream, each on a channel of its own.
#pragma once

#include <stdexcept>
#include <string>

namespace platform {

struct audio_error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Opens the default output device once for the whole run; later calls do nothing.
// Leaves signal handling to the program. Throws audio_error when no device can be opened.
void open_audio();

// One playing sound file. Streams are made on the thread that plays them and may be stopped
// from any thread.
class sound_stream {
public:
    // Loads `file` (opening the output first when needed); throws audio_error when it cannot be
    // opened or decoded.
    explicit sound_stream(const std::string& file);
    ~sound_stream();
    sound_stream(const sound_stream&) = delete;
    sound_stream& operator=(const sound_stream&) = delete;

    void set_volume(double volume);  // 0.0 to 1.0, clamped
    double volume() const;           // as last set; 1.0 until then
    void play(bool loop = false);    // throws audio_error when no channel can play it
    void stop();                     // also of a stream that ended or was never started
    bool is_playing() const;

private:
    struct impl;
    impl* self_;
};

}  // namespace platform
