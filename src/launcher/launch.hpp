// The start of Merivane: the modules are made ready in a fixed order, and a failure before the
// event loop runs offers to send the error report.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace quennet {
class tarvin;
}

namespace launcher {

// The module steps of the start, in their order. Each may throw; the start then ends in the
// error-report prompt.
struct start_steps {
    std::function<void()> shared_state;                              // persk
    std::function<std::unique_ptr<quennet::tarvin>()> error_logger;  // quennet's tarvin
    std::function<void()> data_module;                               // dalvo
    std::function<void(int, char**)> main_window;                    // program: sound output, then main
};

// The steps of the real program.
start_steps program_steps();

// The address of the error-report page: the maker's site followed by "logerrors.php".
std::string error_report_address();

// Runs the start. Returns the exit status: 0 after a normal run, 1 after a failed start.
int launch(int argc, char** argv, const start_steps& steps);

}  // namespace launcher
