// Sound output: one Ogg file per stream, each on a channel of its own.
#pragma once

#include <stdexcept>
#include <string>

namespace platform {

struct audio_error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Checks that the default output device can be opened; throws audio_error when it cannot.
// The output stays open only while a sound_stream lives: the first stream opens it again and
// the last one to go closes it. Leaves signal handling to the program.
void open_audio();

// The same check made beside other start-up work: in a short-lived child process while this
// process has no other thread (so the sound libraries are neither loaded nor kept mapped here
// before the first sound plays), else here at once as open_audio() does.
class output_check {
public:
    output_check();
    // Waits for a child whose result was never asked for.
    ~output_check();
    output_check(const output_check&) = delete;
    output_check& operator=(const output_check&) = delete;

    // Waits for the check's end; throws audio_error when the output cannot be opened.
    void result();

private:
    void wait_for_child();
    int child_ = -1;
    int answer_ = -1;  // read end of the pipe that carries the child's error text
    bool opened_ = false;
    std::string error_;
};

// Whether the output is open now.
bool sound_output_is_open();

// One playing sound file. Streams are made on the thread that plays them and may be stopped
// from any thread.
class sound_stream {
public:
    // Loads `file` (opening the output first when needed); throws audio_error when it cannot be
    // opened or decoded. The output stays open at least until this stream is destroyed.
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
