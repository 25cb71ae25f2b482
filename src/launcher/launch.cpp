#include "launcher/launch.hpp"

#include <cstdio>
#include <stdexcept>
#include <string>

#include <wx/app.h>
#include <wx/msgdlg.h>

#include "dalvo/data_folder.hpp"
#include "persk/persk.hpp"
#include "platform/audio.hpp"
#include "platform/config.hpp"
#include "platform/display.hpp"
#include "platform/log.hpp"
#include "program/modal.hpp"
#include "program/start.hpp"
#include "quennet/failure.hpp"
#include "quennet/report.hpp"
#include "quennet/tarvin.hpp"

namespace launcher {

namespace {

const char* const report_offer =
    "I've managed to catch an error during program execution. I can email this to the developer for you if "
    "you'd like, but please be aware, for data protection reasons, we may see the path on which you ran the "
    "program. Are you sure you want to email the error to the developer?";

// Without a display the toolkit cannot start, and no box can be shown: the user reads this instead.
const char* const no_graphical_session =
    "Merivane needs a graphical session: no display could be opened, so it cannot show its window. "
    "Start it from a desktop session, or over SSH with X forwarding (ssh -X).";

// A start that fails because the sound output cannot open says so, and what to check, before the
// report's own words: the report alone would leave the user guessing.
std::string sound_output_notice(const std::exception* failure) {
    if (!dynamic_cast<const platform::audio_error*>(failure)) return {};
    return std::string("Merivane could not open the sound output, which it needs for its alarms, reminders "
                       "and chimes. Check that your desktop's sound server (PipeWire or PulseAudio) is running, "
                       "for example with the command pactl info, and that a sound device is connected, then start "
                       "Merivane again. The sound system said: ") +
           failure->what() + ".";
}

// The failure path: the failure goes to the log, then the user is offered the report. Returns the
// exit status of the failed start.
int fail_start(int argc, char** argv, quennet::tarvin* logger, const std::exception* failure) {
    auto log = platform::log::get("launcher");
    if (failure) {
        quennet::log_failure(log, "Error", *failure);
    } else {
        log->error("Error");
    }
    const std::string notice = sound_output_notice(failure);
    if (!notice.empty()) std::fprintf(stderr, "%s\n", notice.c_str());
    try {
        program::ensure_application(argc, argv);
    } catch (const std::exception& toolkit_failure) {
        log->error("the window toolkit cannot start: {}", toolkit_failure.what());
        std::fprintf(stderr, "%s\n", no_graphical_session);
        return 1;
    }
    const std::string text = notice.empty() ? report_offer : notice + "\n\n" + report_offer;
    const int answer = program::dialogs().message(text, "Oops.", wxYES_NO);
    if (answer == wxYES && logger) {
        // Where nothing can be sent, the user hears so, and where the report was kept instead.
        if (const auto kept = quennet::send_or_keep(*logger, dalvo::data_folder()))
            program::dialogs().message(*kept, "Oops.", wxOK | wxICON_INFORMATION);
    }
    return 1;
}

}  // namespace

std::string error_report_address() {
    std::string site = platform::config::get("site");
    if (!site.empty() && site.back() != '/') site += '/';
    return site + "logerrors.php";
}

start_steps program_steps() {
    start_steps steps;
    steps.shared_state = [] {
        // The maker's addresses and the client settings live in the data folder's merivane.conf.
        platform::config::load(dalvo::choose_data_folder());
        persk::initialise();
    };
    steps.error_logger = [] {
        return std::make_unique<quennet::tarvin>(error_report_address(), "Merivane", persk::version);
    };
    // The data module and the platform facilities are linked in; they need no step of their own
    // before the main window's.
    steps.data_module = [] {};
    steps.main_window = [](int argc, char** argv) { program::start(argc, argv); };
    return steps;
}

int launch(int argc, char** argv, const start_steps& steps) {
    // A failed start ends the toolkit it brought up, and leaves one it found running.
    const bool toolkit_was_up = wxTheApp != nullptr;
    // The display first: without one nothing else is begun, so the user reads only why (not the
    // sound system's own complaints first), and no data folder is made for a program that cannot run.
    if (!toolkit_was_up && !platform::display_opens(argc, argv)) {
        std::fprintf(stderr, "%s\n", no_graphical_session);
        return 1;
    }
    std::unique_ptr<quennet::tarvin> logger;
    int status = 0;
    try {
        steps.shared_state();
        logger = steps.error_logger();
        persk::log = logger.get();
        steps.data_module();
        steps.main_window(argc, argv);
    } catch (const std::exception& failure) {
        status = fail_start(argc, argv, logger.get(), &failure);
    } catch (...) {
        status = fail_start(argc, argv, logger.get(), nullptr);
    }
    if (status != 0 && !toolkit_was_up) program::end_application();
    persk::log = nullptr;
    return status;
}

}  // namespace launcher
