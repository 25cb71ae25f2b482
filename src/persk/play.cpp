/*
 * Swaps the shared short sound under one mutex: `play` hands `replace_handle` an opener, and a
 * separate call drops the stream once it has ended.
 */
#include "persk/play.hpp"

#include <mutex>

#include "persk/persk.hpp"
#include "platform/audio.hpp"

namespace persk {

namespace {
std::mutex handle_mutex;
}

std::shared_ptr<platform::sound_stream> replace_handle(const stream_opener& open) {
    std::lock_guard lock(handle_mutex);
    if (handle) handle->stop();
    // `open` runs with `handle_mutex` held, so it must not call back into these functions: the
    // mutex is not recursive.
    auto next = open();
    handle = next;
    next->play(false);
    return next;
}

void let_finished_handle_go() {
    std::lock_guard lock(handle_mutex);
    if (handle && !handle->is_playing()) handle.reset();
}

void play(const std::string& file) {
    double volume = 0;
    {
        // appvolume belongs to the toolkit thread; this runs on the sync thread too.
        std::lock_guard lock(state_mutex);
        volume = appvolume;
    }
    replace_handle([&] {
        auto stream = std::make_shared<platform::sound_stream>(file);
        stream->set_volume(volume);
        return stream;
    });
}

}  // namespace persk
