#include "platform/browser.hpp"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <spawn.h>
#include <sys/wait.h>

#include "platform/log.hpp"

extern char** environ;

namespace platform {

namespace {

bool starts_with_scheme(const std::string& url, const std::string& scheme) {
    if (url.size() <= scheme.size()) return false;
    return std::equal(scheme.begin(), scheme.end(), url.begin(),
                      [](char wanted, char given) { return wanted == std::tolower(static_cast<unsigned char>(given)); });
}

// The program that opens addresses. MERIVANE_OPENER replaces xdg-open so that tests can see
// what would have been opened without starting a browser.
std::string opener() {
    const char* chosen = std::getenv("MERIVANE_OPENER");
    return chosen && *chosen ? chosen : "xdg-open";
}

}  // namespace

bool open_in_browser(const std::string& url) {
    auto log = log::get("browser");
    if (!starts_with_scheme(url, "http://") && !starts_with_scheme(url, "https://")) {
        log->warn("refused to open an address that is not http or https");
        return false;
    }
    // No shell: the address is one argument, whatever it holds.
    std::string program = opener();
    std::string address = url;
    char* argv[] = {program.data(), address.data(), nullptr};
    pid_t pid = 0;
    int error = posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ);
    if (error != 0) {
        log->error("cannot start {}: {}", program, std::strerror(error));
        return false;
    }
    // The opener may outlive this call; reap it in the background so it leaves no zombie.
    std::thread([pid] {
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    log->debug("asked {} to open an address", program);
    return true;
}

}  // namespace platform
