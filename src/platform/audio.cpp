#include "platform/audio.hpp"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>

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

bool check_here(std::string& error) {
    try {
        // Loaded for the check alone and let go again: a run that plays nothing keeps no sound
        // library mapped. A stream made meanwhile holds the plugin on its own.
        plugin::library once("audio");
        return once.entry<table>().check_output(error);
    } catch (const plugin::load_error& failure) {
        error = std::string("the sound output cannot be loaded: ") + failure.what();
        return false;
    }
}

// The check in a child process that ends right after it: the output is left for the exit to close.
bool check_before_exit(std::string& error) {
    try {
        return player().open_output_and_keep_it(error);
    } catch (const audio_error& failure) {
        error = failure.what();
        return false;
    }
}

// A child made by fork may only load libraries when no other thread could hold a lock at the fork.
bool single_threaded() {
    std::error_code error;
    std::filesystem::directory_iterator task("/proc/self/task", error);
    if (error) return false;
    int threads = 0;
    for (; task != std::filesystem::directory_iterator(); task.increment(error)) {
        if (error || ++threads > 1) return false;
    }
    return threads == 1;
}

// When MERIVANE_SOUND_TRACE names a file, each stream's start and stop calls are added to it, one
// line each: seconds since the epoch, the stream's number, what was done, and the sound file. A
// test that drives the program from outside learns from it when each alert's sound stopped.
const char* trace_file() {
    static const char* const path = std::getenv("MERIVANE_SOUND_TRACE");
    return path && *path ? path : nullptr;
}

void trace(unsigned long stream, const char* what, const std::string& file) {
    const char* path = trace_file();
    if (!path) return;
    static std::mutex writing;
    const double now =
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    const std::lock_guard lock(writing);
    // A link in the file's place is not followed: the trace never writes into another file.
    const int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return;
    if (std::FILE* out = ::fdopen(fd, "a")) {
        std::fprintf(out, "%.6f %lu %s %s\n", now, stream, what, file.c_str());
        std::fclose(out);
    } else {
        ::close(fd);
    }
}

std::atomic<unsigned long> streams_made{0};

}  // namespace

void open_audio() {
    std::string error;
    if (!check_here(error)) throw audio_error(error);
}

output_check::output_check() {
    int ends[2];
    if (single_threaded() && pipe2(ends, O_CLOEXEC) == 0) {
        const pid_t child = fork();
        if (child == 0) {
            close(ends[0]);
            std::string error;
            const bool opened = check_before_exit(error);
            for (std::size_t sent = 0; !opened && sent < error.size();) {
                const ssize_t wrote = write(ends[1], error.data() + sent, error.size() - sent);
                if (wrote < 0 && errno == EINTR) continue;
                if (wrote <= 0) break;
                sent += static_cast<std::size_t>(wrote);
            }
            // Nothing of the parent's (buffers, exit handlers) runs twice.
            _exit(opened ? 0 : 1);
        }
        close(ends[1]);
        if (child > 0) {
            child_ = child;
            answer_ = ends[0];
            return;
        }
        close(ends[0]);
    }
    opened_ = check_here(error_);
}

output_check::~output_check() { wait_for_child(); }

void output_check::wait_for_child() {
    if (child_ < 0) return;
    char buffer[512];
    for (;;) {
        const ssize_t got = read(answer_, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        error_.append(buffer, static_cast<std::size_t>(got));
    }
    close(answer_);
    int status = 0;
    while (waitpid(child_, &status, 0) < 0 && errno == EINTR) {
    }
    opened_ = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!opened_ && error_.empty()) {
        error_ = WIFSIGNALED(status) ? "the sound check ended with signal " + std::to_string(WTERMSIG(status))
                                     : "the sound check failed";
    }
    child_ = -1;
    answer_ = -1;
}

void output_check::result() {
    wait_for_child();
    if (!opened_) throw audio_error(error_);
}

bool sound_output_is_open() {
    const table* kept = kept_player.load();
    return kept && kept->output_is_open();
}

struct sound_stream::impl {
    const table& plugin;
    void* stream;
    std::string file;
    unsigned long number = ++streams_made;
    double volume = 1.0;
};

sound_stream::sound_stream(const std::string& file) : self_(nullptr) {
    const table& plugin = player();
    std::string error;
    void* stream = plugin.open_stream(file, error);
    if (!stream) throw audio_error(error);
    self_ = new impl{plugin, stream, file};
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
    trace(self_->number, loop ? "play-loop" : "play-once", self_->file);
}

void sound_stream::stop() {
    if (trace_file()) trace(self_->number, is_playing() ? "stop-playing" : "stop-ended", self_->file);
    self_->plugin.stop(self_->stream);
}

bool sound_stream::is_playing() const { return self_->plugin.is_playing(self_->stream); }

}  // namespace platform
