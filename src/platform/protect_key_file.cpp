// The user's key in a file only the user can read, for desktops without a Secret Service.
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include "platform/protect.hpp"
#include "platform/protect_keys.hpp"

namespace platform::protect::keys {

namespace {

std::string why() { return std::strerror(errno); }

// Empty when the file does not exist.
std::optional<user_key> read_key(const std::filesystem::path& file) {
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return std::nullopt;
        throw protect_error("cannot read the key file: " + why());
    }
    // A 32-byte key is 44 base64 characters, 45 bytes with the newline, so 256 leaves ample room.
    // A read error ends the loop as the end of the file does, and decode then judges what arrived.
    std::string text(256, '\0');
    size_t length = 0;
    while (length < text.size()) {
        ssize_t n = ::read(fd, text.data() + length, text.size() - length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        length += static_cast<size_t>(n);
    }
    ::close(fd);
    auto key = decode(std::string_view(text.data(), length));
    sodium_memzero(text.data(), text.size());
    if (!key) throw protect_error("the key file is damaged");
    return key;
}

// Only the last folder gets mode 0700; its parents get the default mode, and a folder already
// there keeps its own. A failure to make the parents is not checked here because mkdir then fails
// too.
void make_private_folder(const std::filesystem::path& folder) {
    if (folder.empty()) return;
    std::error_code error;
    if (folder.has_parent_path()) std::filesystem::create_directories(folder.parent_path(), error);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        throw protect_error("cannot make the key folder: " + why());
}

// Writes the key beside `file`, then links it into place: the link fails when another process
// made the file first, and then that key is the one to use.
std::optional<user_key> write_key(const std::filesystem::path& file, const user_key& key) {
    // The temporary file shares the key's folder because a hard link cannot cross file systems.
    std::string temporary = file.string() + ".XXXXXX";
    int fd = ::mkstemp(temporary.data());
    if (fd < 0) throw protect_error("cannot write the key file: " + why());
    std::string text = encode(key) + "\n";
    // A short write counts as a failure, and the data is synced before the link gives it its final
    // name.
    bool written = ::fchmod(fd, 0600) == 0 && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
                   ::fsync(fd) == 0;
    sodium_memzero(text.data(), text.size());
    if (::close(fd) != 0) written = false;
    if (!written) {
        ::unlink(temporary.c_str());
        throw protect_error("cannot write the key file: " + why());
    }
    int linked = ::link(temporary.c_str(), file.c_str());
    // Saved because unlink may overwrite errno, which decides between a lost race and a real
    // failure.
    int link_error = errno;
    ::unlink(temporary.c_str());
    if (linked == 0) return key;
    if (link_error == EEXIST) return std::nullopt;
    errno = link_error;
    throw protect_error("cannot write the key file: " + why());
}

}  // namespace

// An empty XDG_CONFIG_HOME counts as unset; without HOME the path is relative to the working
// directory.
std::filesystem::path default_key_file() {
    const char* config_home = std::getenv("XDG_CONFIG_HOME");
    std::filesystem::path base;
    if (config_home && *config_home) {
        base = config_home;
    } else {
        const char* home = std::getenv("HOME");
        base = std::filesystem::path(home ? home : ".") / ".config";
    }
    return base / "Merivane" / "key";
}

// A damaged or unreadable file makes read_key throw, so it is not replaced by a new key, which
// could not open what the old one sealed. When write_key loses the race, the second read returns
// the winner's key.
std::optional<user_key> from_key_file(const std::filesystem::path& file, bool create) {
    if (auto key = read_key(file)) return key;
    if (!create) return std::nullopt;
    make_private_folder(file.parent_path());
    if (auto key = write_key(file, make_key())) return key;
    return read_key(file);
}

}  // namespace platform::protect::keys
