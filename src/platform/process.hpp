// The process table.
#pragma once

namespace platform::process {

int current_pid();
bool is_running(int pid);
// True when `pid` runs and its executable is a Merivane program (guards against reused ids).
bool is_merivane(int pid);

}  // namespace platform::process
