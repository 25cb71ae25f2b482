// The one current short sound (`handle`): the chimes, the sound previews and the new-event sound
// share it, and a new one stops the one before.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace platform {
class sound_stream;
}

namespace persk {

// Opens the next short sound, with its volume set, ready to start.
using stream_opener = std::function<std::shared_ptr<platform::sound_stream>()>;

// Under one lock: stops the stream in `handle`, opens the next with `open`, stores it in `handle`
// and starts it once. So no setter's stop and store interleave with another's, and no stream
// plays without being in `handle`. When `open` throws, `handle` keeps the old stream, already
// stopped, and the failure reaches the caller. Returns the new stream.
std::shared_ptr<platform::sound_stream> replace_handle(const stream_opener& open);

// Lets go of the stream in `handle` once it has played to its end, so the sound output can close.
// Meant for a periodic call; a stream still playing is kept.
void let_finished_handle_go();

// Plays `file` (relative to the current folder) once on `handle` at the `appvolume` of this call.
// Returns as soon as it starts; a file that cannot be opened or played throws platform::audio_error.
void play(const std::string& file);

}  // namespace persk
