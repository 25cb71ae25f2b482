#include "launcher/launch.hpp"

#include <stdexcept>

#include <wx/msgdlg.h>

#include "dalvo/data_folder.hpp"
#include "persk/persk.hpp"
#include "platform/config.hpp"
#include "platform/log.hpp"
#include "program/modal.hpp"
#include "program/start.hpp"
#include "quennet/failure.hpp"
#include "quennet/tarvin.hpp"

namespace launcher {

namespace {

const char* const report_offer =
    "I've managed to catch an error during program execution. I can email this to the developer for you if "
    "you'd like, but please be aware, for data protection reasons, we may see the path on which you ran the "
    "program. Are you sure you want to email the error to the developer?";

void offer_report(int argc, char** argv, quennet::tarvin* logger, const std::exception* failure) {
    program::ensure_application(argc, argv);
    auto log = platform::log::get("launcher");
    if (failure) {
        quennet::log_failure(log, "Error", *failure);
    } else {
        log->error("Error");
    }
    const int answer = program::dialogs().message(report_offer, "Oops.", wxYES_NO);
    if (answer == wxYES && logger) logger->post();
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
    std::unique_ptr<quennet::tarvin> logger;
    try {
        steps.shared_state();
        logger = steps.error_logger();
        persk::log = logger.get();
        steps.data_module();
        steps.main_window(argc, argv);
    } catch (const std::exception& failure) {
        offer_report(argc, argv, logger.get(), &failure);
        persk::log = nullptr;
        return 1;
    } catch (...) {
        offer_report(argc, argv, logger.get(), nullptr);
        persk::log = nullptr;
        return 1;
    }
    persk::log = nullptr;
    return 0;
}

}  // namespace launcher
