#include "platform/process.hpp"

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include <unistd.h>

namespace platform::process {

namespace {

std::filesystem::path proc_entry(int pid) { return std::filesystem::path("/proc") / std::to_string(pid); }

// The value of one "Name:\tvalue" line of /proc/<pid>/status; empty when missing.
std::string status_field(int pid, const std::string& field) {
    std::ifstream in(proc_entry(pid) / "status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(field + ":", 0) == 0) {
            auto value = line.substr(field.size() + 1);
            auto first = value.find_first_not_of(" \t");
            return first == std::string::npos ? "" : value.substr(first);
        }
    }
    return {};
}

// The file name of the process's executable; the short command name when the link is not
// readable (another user's process).
std::string executable_name(int pid) {
    std::error_code error;
    auto target = std::filesystem::read_symlink(proc_entry(pid) / "exe", error);
    if (!error) {
        std::string name = target.filename().string();
        const std::string deleted = " (deleted)";  // the binary was replaced while it ran
        if (name.size() > deleted.size() && name.ends_with(deleted)) name.resize(name.size() - deleted.size());
        return name;
    }
    std::ifstream in(proc_entry(pid) / "comm");
    std::string comm;
    std::getline(in, comm);
    return comm;
}

}  // namespace

int current_pid() { return static_cast<int>(::getpid()); }

bool is_running(int pid) {
    if (pid <= 0) return false;
    // /proc/<id> also answers for a thread id, so the id must be a process's own (its Tgid),
    // and a zombie has ended even though it is still listed.
    if (status_field(pid, "Tgid") != std::to_string(pid)) return false;
    auto state = status_field(pid, "State");
    return !state.empty() && state[0] != 'Z' && state[0] != 'X';
}

bool is_merivane(int pid) { return is_running(pid) && executable_name(pid) == "merivane"; }

}  // namespace platform::process
