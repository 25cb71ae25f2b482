// What the benchmarks that run the real main window share: the window with its timers stopped and
// no boxes, and a main that runs the benchmarks inside a wx application (under a display).
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <wx/app.h>
#include <wx/init.h>

#include "persk/persk.hpp"
#include "program/modal.hpp"
#include "program/mywin.hpp"

namespace bench {

// Nothing is due in these runs; a box would be a fault of the set-up, so it is counted.
class no_dialogs : public program::modal {
public:
    int message(const std::string&, const std::string&, long) override {
        ++shown;
        return wxOK;
    }
    std::string prompt(const std::string&, const std::string&, bool) override { return {}; }
    std::optional<std::string> open_file(const std::string&, const std::string&) override { return std::nullopt; }
    std::optional<std::string> choose_folder(const std::string&) override { return std::nullopt; }
    bool open_browser(const std::string&) override { return false; }
    int shown = 0;
};

// The real main window, its timers stopped (the benchmark runs the passes), nothing saved and no
// sync started.
struct bench_window {
    bench_window() {
        dialogs = std::make_shared<no_dialogs>();
        program::install_dialogs(dialogs);
        persk::path = "/nonexistent-merivane-bench";
        persk::main_clock = "UTC";
        persk::clocks = {"UTC"};
        persk::sync_time = 1e18;  // no sync starts
        window = new Mywin(nullptr, "bench");
        persk::cl = window;
        window->timer.Stop();
        window->timer2.Stop();
        window->save_work = [] {};
        window->store_loaded = [] { return true; };
    }
    ~bench_window() {
        persk::cl = nullptr;
        persk::which.reset();  // the next window shows its screen again
        window->Destroy();
        wxTheApp->ProcessIdle();
        program::install_dialogs(nullptr);
    }
    bench_window(const bench_window&) = delete;
    bench_window& operator=(const bench_window&) = delete;

    Mywin* window;
    std::shared_ptr<no_dialogs> dialogs;
};

class bench_app : public wxApp {
public:
    bool OnInit() override { return true; }
};

// The benchmarks' main for those that need the toolkit.
inline int run_in_toolkit(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    wxApp::SetInstance(new bench_app);
    if (!wxEntryStart(argc, argv)) {
        const std::string name = std::filesystem::path(argv[0]).filename().string();
        std::fprintf(stderr,
                     "%s needs a display: run it in a desktop session, or under one of its own, for example\n"
                     "  dbus-run-session -- xvfb-run -a -s \"-screen 0 1280x1024x24 -extension GLX\" build/bin/%s\n",
                     name.c_str(), name.c_str());
        return 1;
    }
    wxTheApp->CallOnInit();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    wxEntryCleanup();
    return 0;
}

}  // namespace bench
