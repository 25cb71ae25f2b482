#include "program/end.hpp"

#include <filesystem>
#include <fstream>

#include <wx/app.h>

#include "persk/persk.hpp"
#include "platform/instance_lock.hpp"
#include "platform/process.hpp"
#include "program/mywin.hpp"
#include "program/outside_end.hpp"
#include "program/save_warning.hpp"
#include "program/workers.hpp"

namespace program {

void remove_own_pid() {
    const std::filesystem::path pid_file = std::filesystem::path(persk::path) / "pid.pid";
    long long pid = 0;
    {
        std::ifstream in(pid_file);
        if (!(in >> pid)) return;
    }
    if (pid != platform::process::current_pid()) return;
    std::error_code error;
    std::filesystem::remove(pid_file, error);
}

void leave_event_loop() {
    if (wxTheApp && wxTheApp->IsMainLoopRunning()) wxTheApp->ExitMainLoop();
}

void finish(Mywin* window) {
    workers::join_all();
    // A save that could not write says so now, with the window already hidden; after an end asked
    // for from outside nobody is there to answer a box, and the log has it.
    if (!outside_end::asked()) show_unwritable_folder_message();
    remove_own_pid();
    // Only now, with every file saved, may the next copy start on this folder.
    platform::instance_lock::release();
    if (persk::cl == window) persk::cl = nullptr;
    if (persk::frame == window) persk::frame = nullptr;
    window->Destroy();
    if (wxTheApp) wxTheApp->ProcessIdle();
    outside_end::done(window);
}

}  // namespace program
