// What Merivane costs while it runs all day, beside the floor that the toolkit sets: the real
// program with 10,000 stored events and a bare wxGTK window with a one-second timer (bare_window),
// measured the same way in the same run.
//
// Prints, for each: the time from the start to the window's map (median of several starts), the
// idle CPU over the span (utime+stime, and the run time of the threads alive at its end, which is
// finer), resident and proportional memory at the end of the span, wake-ups per second (the
// threads' context switches), and the accessibility events per second that a listening screen
// reader received from it (a11y_listener.py), all and text-changed; then the ratios to the bare
// window, and for the CPU also to a bare window that writes two fields a second, as the Main
// Screen's Time and Status texts change every second. Merivane started hidden (with an argument)
// is measured beside them, and the desktop's own clock program where it is installed.
//
// Last it weighs the two goals of a program that waits all day: hidden, at most twice the desktop
// clock program's CPU (or, where that program is not installed, at most 0.04% of a core); shown on
// the Main Screen, at most 1.1 times the bare wxGTK window with a one-second timer. It says which
// ratio it measured. No test asserts these figures.
//
// Run by hand from the repository root, under a display and a session bus, with a runtime folder
// of its own (else the accessibility bus's socket is in ~/.cache, where another session's end
// removes it), e.g.:
//   XDG_RUNTIME_DIR=$(mktemp -d) dbus-run-session --
//     xvfb-run -a -s "-screen 0 1280x1024x24 -extension GLX" build/bin/idle_bench
// (one command line).
// The listener runs on /usr/bin/python3 with pyatspi.
// Options: --events N (10000), --seconds S (300, the idle span: a hidden copy uses some 20 ms of
// CPU a minute, which one cold pass of the minute's scan or a busy moment of the machine moves by
// a tenth), --settle S (10, before the span),
// --starts N (7, starts timed for the map), --listener 0|1 (1: a screen reader listens).
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <spawn.h>
#include <sys/select.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "dalvo/codec.hpp"
#include "platform/paths.hpp"
#include "spread_events.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using clock_type = std::chrono::steady_clock;

struct options {
    int events = 10000;
    int seconds = 300;
    int settle = 10;
    int starts = 7;
    bool listener = true;
};

options read_options(int argc, char** argv) {
    options chosen;
    for (int n = 1; n + 1 < argc; n += 2) {
        const std::string name = argv[n];
        const int value = std::stoi(argv[n + 1]);
        if (name == "--events") chosen.events = value;
        else if (name == "--seconds") chosen.seconds = value;
        else if (name == "--settle") chosen.settle = value;
        else if (name == "--starts") chosen.starts = value;
        else if (name == "--listener") chosen.listener = value != 0;
        else throw std::invalid_argument("unknown option " + name);
    }
    return chosen;
}

std::string events_file(int count) { return dalvo::codec::encode_events(bench::spread_events(count)); }

// A fresh home with its own data folder (so each copy is the only one running there).
fs::path fresh_home(const fs::path& root, const std::string& events_bytes) {
    static int made = 0;
    const fs::path home = root / ("home-" + std::to_string(made++));
    fs::create_directories(home / "data" / "Merivane");
    if (!events_bytes.empty()) platform::paths::write_file_atomically(home / "data" / "Merivane" / "events.dat", events_bytes);
    return home;
}

// Starts `program` in the repository root with its own home. Its standard output goes to `out`
// when that is given.
pid_t spawn(const fs::path& program, const std::vector<std::string>& arguments, const fs::path& home,
            std::optional<int> out = std::nullopt) {
    std::vector<std::string> env;
    for (char** each = environ; *each; ++each) {
        const std::string entry = *each;
        if (entry.rfind("HOME=", 0) == 0 || entry.rfind("XDG_DATA_HOME=", 0) == 0) continue;
        env.push_back(entry);
    }
    env.push_back("HOME=" + home.string());
    env.push_back("XDG_DATA_HOME=" + (home / "data").string());
    if (!std::getenv("SDL_AUDIODRIVER")) env.push_back("SDL_AUDIODRIVER=dummy");
    std::vector<std::string> args{program.string()};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv, envp;
    for (auto& each : args) argv.push_back(each.data());
    argv.push_back(nullptr);
    for (auto& each : env) envp.push_back(each.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Merivane reads its sounds from the current folder: the repository root.
    posix_spawn_file_actions_addchdir_np(&actions, MERIVANE_SOURCE_DIR);
    if (out) posix_spawn_file_actions_adddup2(&actions, *out, STDOUT_FILENO);
    pid_t pid = 0;
    const int failed = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (failed) throw std::runtime_error("cannot start " + program.string() + ": " + std::strerror(failed));
    return pid;
}

void end(pid_t pid) {
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
}

// The desktop's own clock program, where it is installed.
std::optional<fs::path> desktop_clock() {
    const char* path = std::getenv("PATH");
    std::istringstream folders(path ? path : "");
    for (std::string folder; std::getline(folders, folder, ':');) {
        const fs::path candidate = fs::path(folder) / "gnome-clocks";
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return std::nullopt;
}

// Accessibility events per program, as the listener counted them.
struct heard {
    double events = 0, text_changes = 0;
};

// A listening screen reader (a11y_listener.py): started before the programs, so their bridges
// send what it listens for from their start.
class listener {
public:
    explicit listener(const fs::path& home) {
        int ends[2];
        if (pipe(ends) != 0) throw std::runtime_error("no pipe for the listener");
        pid_ = spawn("/usr/bin/python3", {std::string(MERIVANE_SOURCE_DIR) + "/bench/a11y_listener.py"}, home,
                     ends[1]);
        close(ends[1]);
        from_ = fdopen(ends[0], "r");
        if (next_line() != "listening") throw std::runtime_error("the accessibility listener did not start");
    }
    ~listener() {
        if (pid_ > 0) end(pid_);
        if (from_) std::fclose(from_);
    }
    listener(const listener&) = delete;
    listener& operator=(const listener&) = delete;

    // The counts so far, by process id.
    std::map<pid_t, heard> counts() {
        kill(pid_, SIGUSR1);
        return read_counts();
    }
    std::map<pid_t, heard> last_counts() {
        kill(pid_, SIGTERM);
        auto counts = read_counts();
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return counts;
    }

private:
    std::string next_line() {
        char line[256];
        if (!std::fgets(line, sizeof line, from_)) throw std::runtime_error("the accessibility listener ended");
        std::string text = line;
        if (!text.empty() && text.back() == '\n') text.pop_back();
        return text;
    }
    std::map<pid_t, heard> read_counts() {
        std::map<pid_t, heard> counts;
        for (std::string line = next_line(); line != "."; line = next_line()) {
            std::istringstream fields(line);
            pid_t pid = 0;
            heard each;
            fields >> pid >> each.events >> each.text_changes;
            counts[pid] = each;
        }
        return counts;
    }
    pid_t pid_ = -1;
    std::FILE* from_ = nullptr;
};

class display_watch {
public:
    display_watch() : display_(XOpenDisplay(nullptr)) {
        if (!display_) throw std::runtime_error("no display: run under xvfb-run");
        pid_atom_ = XInternAtom(display_, "_NET_WM_PID", False);
        XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
        XSync(display_, False);
    }
    ~display_watch() { XCloseDisplay(display_); }

    // Milliseconds from `started` to the map of a top-level window of `pid`; empty after `limit`.
    std::optional<double> wait_for_map(pid_t pid, clock_type::time_point started, std::chrono::seconds limit) {
        const auto deadline = started + limit;
        while (clock_type::now() < deadline) {
            while (XPending(display_)) {
                XEvent event;
                XNextEvent(display_, &event);
                if (event.type != MapNotify) continue;
                const auto mapped = clock_type::now();
                if (owner(event.xmap.window) == pid)
                    return std::chrono::duration<double, std::milli>(mapped - started).count();
            }
            fd_set readable;
            FD_ZERO(&readable);
            FD_SET(ConnectionNumber(display_), &readable);
            timeval wait{0, 20000};
            select(ConnectionNumber(display_) + 1, &readable, nullptr, nullptr, &wait);
        }
        return std::nullopt;
    }

private:
    std::optional<pid_t> owner(Window window) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display_, window, pid_atom_, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after,
                               &data) != Success ||
            !data)
            return std::nullopt;
        std::optional<pid_t> pid;
        if (count == 1 && format == 32) pid = static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data));
        XFree(data);
        return pid;
    }
    Display* display_;
    Atom pid_atom_;
};

// What /proc tells of a process at one moment.
struct thread_counts {
    double run_ns = 0;    // time on a CPU
    double switches = 0;  // voluntary and involuntary context switches
};

struct reading {
    std::map<std::string, thread_counts> threads;  // the live threads, by id
    double ticks = 0;                              // utime + stime of the whole process, in clock ticks
    double rss_kib = 0, pss_kib = 0;
};

double field_after(const std::string& text, const std::string& name) {
    const auto at = text.find(name);
    return at == std::string::npos ? 0 : std::stod(text.substr(at + name.size()));
}

std::string read_text(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

reading read_process(pid_t pid) {
    reading now;
    const fs::path proc = "/proc/" + std::to_string(pid);
    std::error_code error;
    for (const auto& task : fs::directory_iterator(proc / "task", error)) {
        thread_counts& counts = now.threads[task.path().filename().string()];
        std::istringstream schedstat(read_text(task.path() / "schedstat"));
        schedstat >> counts.run_ns;
        const std::string status = read_text(task.path() / "status");
        counts.switches = field_after(status, "\nvoluntary_ctxt_switches:") + field_after(status, "nonvoluntary_ctxt_switches:");
    }
    // Fields 14 and 15 of stat, counted after the command's closing parenthesis.
    const std::string stat = read_text(proc / "stat");
    std::istringstream rest(stat.substr(stat.rfind(')') + 2));
    std::string field;
    for (int n = 3; n <= 15 && rest >> field; ++n) {
        if (n == 14 || n == 15) now.ticks += std::stod(field);
    }
    const std::string rollup = read_text(proc / "smaps_rollup");
    now.rss_kib = field_after(rollup, "\nRss:");
    now.pss_kib = field_after(rollup, "\nPss:");
    return now;
}

struct figures {
    std::optional<double> map_ms;
    double cpu_percent = 0, tick_cpu_percent = 0, rss_mib = 0, pss_mib = 0, wakeups = 0;
    std::optional<heard> a11y;  // per second
};

figures over_span(const reading& first, const reading& last, double seconds) {
    figures out;
    // Each thread alive at the end, from its count at the start (or from nothing, if it is new).
    double run_ns = 0, switches = 0;
    for (const auto& [id, end_counts] : last.threads) {
        const auto start = first.threads.find(id);
        const thread_counts begun = start == first.threads.end() ? thread_counts{} : start->second;
        run_ns += end_counts.run_ns - begun.run_ns;
        switches += end_counts.switches - begun.switches;
    }
    out.cpu_percent = run_ns / 1e9 / seconds * 100;
    out.tick_cpu_percent = (last.ticks - first.ticks) / static_cast<double>(sysconf(_SC_CLK_TCK)) / seconds * 100;
    out.wakeups = switches / seconds;
    out.rss_mib = last.rss_kib / 1024;
    out.pss_mib = last.pss_kib / 1024;
    return out;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// Events per second that `pid` sent over the span.
std::optional<heard> heard_over_span(const std::optional<std::map<pid_t, heard>>& first,
                                     const std::optional<std::map<pid_t, heard>>& last, pid_t pid, double seconds) {
    if (!first || !last) return std::nullopt;
    const auto count = [pid](const std::map<pid_t, heard>& counts) {
        const auto found = counts.find(pid);
        return found == counts.end() ? heard{} : found->second;
    };
    return heard{(count(*last).events - count(*first).events) / seconds,
                 (count(*last).text_changes - count(*first).text_changes) / seconds};
}

void print_row(const char* name, const figures& each) {
    char map[32] = "   -";
    if (each.map_ms) std::snprintf(map, sizeof map, "%7.0f", *each.map_ms);
    char a11y[48] = "        -         -";
    if (each.a11y) std::snprintf(a11y, sizeof a11y, "%9.2f %9.2f", each.a11y->events, each.a11y->text_changes);
    std::printf("%-34s %9s %9.3f %9.3f %9.1f %9.1f %9.1f %s\n", name, map, each.cpu_percent, each.tick_cpu_percent,
                each.rss_mib, each.pss_mib, each.wakeups, a11y);
}

void print_ratio(const char* name, double ours, double floor) {
    if (floor > 0) std::printf("  %-20s %6.2fx  (%+.3f)\n", name, ours / floor, ours - floor);
}

}  // namespace

int main(int argc, char** argv) {
    try {
        const options chosen = read_options(argc, argv);
        const fs::path bin = fs::canonical("/proc/self/exe").parent_path();
        const fs::path merivane = bin / "merivane", bare = bin / "bare_window";
        const fs::path root = fs::temp_directory_path() / ("merivane-idle-" + std::to_string(getpid()));
        fs::create_directories(root);
        const std::string events = events_file(chosen.events);
        display_watch watch;

        // Start to map, the two programs taking turns.
        std::vector<double> ours_map, bare_map;
        for (int run = 0; run < chosen.starts; ++run) {
            for (const bool is_ours : {true, false}) {
                const fs::path home = fresh_home(root, is_ours ? events : std::string());
                const auto started = clock_type::now();
                const pid_t pid = spawn(is_ours ? merivane : bare, {}, home);
                const auto mapped = watch.wait_for_map(pid, started, std::chrono::seconds(30));
                end(pid);
                if (!mapped) throw std::runtime_error("no window was mapped");
                (is_ours ? ours_map : bare_map).push_back(*mapped);
            }
        }

        // The idle span: all side by side, so they meet the same machine load.
        std::optional<listener> reader;
        if (chosen.listener) reader.emplace(fresh_home(root, {}));
        const pid_t shown = spawn(merivane, {}, fresh_home(root, events));
        const pid_t hidden = spawn(merivane, {"hidden"}, fresh_home(root, events));
        const pid_t floor = spawn(bare, {}, fresh_home(root, {}));
        const pid_t floor2 = spawn(bare, {"2"}, fresh_home(root, {}));
        const pid_t floor_hidden = spawn(bare, {"0"}, fresh_home(root, {}));
        const std::optional<fs::path> clock_program = desktop_clock();
        std::optional<pid_t> peer;
        if (clock_program) peer = spawn(*clock_program, {}, fresh_home(root, {}));
        std::this_thread::sleep_for(std::chrono::seconds(chosen.settle));
        std::optional<std::map<pid_t, heard>> heard_first, heard_last;
        if (reader) heard_first = reader->counts();
        const reading shown_first = read_process(shown), hidden_first = read_process(hidden),
                      floor_first = read_process(floor), floor2_first = read_process(floor2),
                      floor_hidden_first = read_process(floor_hidden);
        std::optional<reading> peer_first;
        if (peer) peer_first = read_process(*peer);
        std::this_thread::sleep_for(std::chrono::seconds(chosen.seconds));
        const double span = chosen.seconds;
        figures ours = over_span(shown_first, read_process(shown), span);
        figures ours_hidden = over_span(hidden_first, read_process(hidden), span);
        figures toolkit = over_span(floor_first, read_process(floor), span);
        figures toolkit2 = over_span(floor2_first, read_process(floor2), span);
        figures toolkit_hidden = over_span(floor_hidden_first, read_process(floor_hidden), span);
        std::optional<figures> clock_peer;
        if (peer) clock_peer = over_span(*peer_first, read_process(*peer), span);
        if (reader) heard_last = reader->counts();
        ours.a11y = heard_over_span(heard_first, heard_last, shown, span);
        ours_hidden.a11y = heard_over_span(heard_first, heard_last, hidden, span);
        toolkit.a11y = heard_over_span(heard_first, heard_last, floor, span);
        toolkit2.a11y = heard_over_span(heard_first, heard_last, floor2, span);
        toolkit_hidden.a11y = heard_over_span(heard_first, heard_last, floor_hidden, span);
        if (clock_peer) clock_peer->a11y = heard_over_span(heard_first, heard_last, *peer, span);
        for (pid_t pid : {shown, hidden, floor, floor2, floor_hidden}) end(pid);
        if (peer) end(*peer);
        reader.reset();
        ours.map_ms = median(ours_map);
        toolkit.map_ms = median(bare_map);
        fs::remove_all(root);

        std::printf("%d events; idle span %d s after %d s; map: median of %d starts; %s\n", chosen.events,
                    chosen.seconds, chosen.settle, chosen.starts,
                    chosen.listener ? "a screen reader listening" : "no screen reader listening");
        std::printf("%-34s %9s %9s %9s %9s %9s %9s %9s %9s\n", "program", "map ms", "CPU %", "tick CPU%", "RSS MiB",
                    "PSS MiB", "wakeups/s", "a11y ev/s", "text ch/s");
        print_row("bare wxGTK window, 1 s timer", toolkit);
        print_row("bare window, two fields a second", toolkit2);
        print_row("bare window hidden, no field", toolkit_hidden);
        if (clock_peer) print_row("desktop clock program", *clock_peer);
        print_row("Merivane, shown", ours);
        print_row("Merivane, hidden", ours_hidden);
        std::printf("Merivane shown against the bare window:\n");
        print_ratio("map", *ours.map_ms, *toolkit.map_ms);
        print_ratio("CPU", ours.cpu_percent, toolkit.cpu_percent);
        print_ratio("RSS", ours.rss_mib, toolkit.rss_mib);
        print_ratio("PSS", ours.pss_mib, toolkit.pss_mib);
        print_ratio("wake-ups", ours.wakeups, toolkit.wakeups);
        std::printf("Merivane shown against the bare window writing two fields a second (Time, Status):\n");
        print_ratio("CPU", ours.cpu_percent, toolkit2.cpu_percent);
        print_ratio("wake-ups", ours.wakeups, toolkit2.wakeups);
        std::printf("Merivane hidden against a hidden bare window waking once a second (the toolkit's floor):\n");
        print_ratio("CPU", ours_hidden.cpu_percent, toolkit_hidden.cpu_percent);
        print_ratio("wake-ups", ours_hidden.wakeups, toolkit_hidden.wakeups);

        std::printf("Goals:\n");
        if (clock_peer) {
            const double ratio = clock_peer->cpu_percent > 0 ? ours_hidden.cpu_percent / clock_peer->cpu_percent : 0;
            std::printf("  hidden: Merivane hidden against the desktop clock program (%s): %.2fx CPU "
                        "(%.3f%% against %.3f%% of a core), goal at most 2x: %s\n",
                        clock_program->c_str(), ratio, ours_hidden.cpu_percent, clock_peer->cpu_percent,
                        clock_peer->cpu_percent > 0 && ratio <= 2.0 ? "met" : "NOT met");
        } else {
            std::printf("  hidden: no desktop clock program installed; Merivane hidden uses %.3f%% of a core, "
                        "goal at most 0.040%%: %s\n",
                        ours_hidden.cpu_percent, ours_hidden.cpu_percent <= 0.04 ? "met" : "NOT met");
        }
        const double shown_ratio = toolkit.cpu_percent > 0 ? ours.cpu_percent / toolkit.cpu_percent : 0;
        std::printf("  shown: Merivane on the Main Screen against the bare wxGTK window with a one-second timer: "
                    "%.2fx CPU (%.3f%% against %.3f%% of a core), goal at most 1.1x: %s\n",
                    shown_ratio, ours.cpu_percent, toolkit.cpu_percent,
                    toolkit.cpu_percent > 0 && shown_ratio <= 1.1 ? "met" : "NOT met");
        return 0;
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "idle_bench: %s\n", failure.what());
        return 1;
    }
}
