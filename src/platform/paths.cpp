#include "platform/paths.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>
#include <stdexcept>

#include <fcntl.h>
#include <unistd.h>

namespace platform::paths {

std::filesystem::path user_data_folder() {
    const char* data_home = std::getenv("XDG_DATA_HOME");
    if (data_home && *data_home) return std::filesystem::path(data_home) / "Merivane";
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home ? home : ".") / ".local" / "share" / "Merivane";
}

namespace {

bool write_all(int fd, const std::string& bytes) {
    size_t written = 0;
    while (written < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        written += static_cast<size_t>(n);
    }
    return true;
}

// A new file of this process's own: never an entry that is there already, a link planted there
// included, so nothing is ever written through a link.
int create_new(const std::filesystem::path& file) {
    return ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
}

// "<name>.<16 hex digits>.tmp" beside `file`: a name of its own for each write, so that no entry
// planted under a fixed name and no other write of the same file is ever met.
std::filesystem::path temporary_name(const std::filesystem::path& file) {
    thread_local std::mt19937_64 random{std::random_device{}()};
    char digits[17];
    std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(random()));
    std::filesystem::path temporary = file;
    temporary += std::string(".") + digits + ".tmp";
    return temporary;
}

std::mutex sync_mutex;
sync_call sync_stand_in;

int sync_descriptor(int fd) {
    sync_call call;
    {
        std::lock_guard lock(sync_mutex);
        call = sync_stand_in;
    }
    return call ? call(fd) : ::fsync(fd);
}

// Makes a new or renamed entry of `folder` last. A file system that cannot sync a folder
// (EINVAL) keeps its entries by other means.
void sync_folder(const std::filesystem::path& folder) {
    const std::filesystem::path where = folder.empty() ? std::filesystem::path(".") : folder;
    const int fd = ::open(where.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("cannot sync " + where.string() + ": " + std::strerror(errno));
    const int result = sync_descriptor(fd);
    const int why = errno;
    ::close(fd);
    if (result != 0 && why != EINVAL)
        throw std::runtime_error("cannot sync " + where.string() + ": " + std::strerror(why));
}

}  // namespace

void use_sync(sync_call call) {
    std::lock_guard lock(sync_mutex);
    sync_stand_in = std::move(call);
}

void write_file_atomically(const std::filesystem::path& file, const std::string& bytes) {
    std::error_code error;
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), error);
    if (error) throw std::runtime_error("cannot create " + file.parent_path().string() + ": " + error.message());
    std::filesystem::path temporary;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 16; ++attempt) {
        temporary = temporary_name(file);
        fd = create_new(temporary);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) throw std::runtime_error("cannot write " + temporary.string() + ": " + std::strerror(errno));
    if (!write_all(fd, bytes)) {
        const std::string why = std::strerror(errno);
        ::close(fd);
        std::filesystem::remove(temporary, error);
        throw std::runtime_error("cannot write " + temporary.string() + ": " + why);
    }
    // The data reaches the disk before the rename does: otherwise a power cut could leave the
    // new name on an empty file.
    const bool synced = sync_descriptor(fd) == 0;
    const std::string why = synced ? std::string() : std::strerror(errno);
    if (::close(fd) != 0 || !synced) {
        std::filesystem::remove(temporary, error);
        throw std::runtime_error("cannot finish " + temporary.string() + (why.empty() ? "" : ": " + why));
    }
    // The rename replaces whatever entry has the name, a link included: never what a link points at.
    std::filesystem::rename(temporary, file, error);
    if (error) {
        const std::string reason = error.message();
        std::filesystem::remove(temporary, error);
        throw std::runtime_error("cannot replace " + file.string() + ": " + reason);
    }
    sync_folder(file.parent_path());
}


bool write_new_file(const std::filesystem::path& file, const std::string& bytes) {
    int fd = create_new(file);
    if (fd < 0) {
        if (errno == EEXIST) return false;
        throw std::runtime_error("cannot write " + file.string() + ": " + std::strerror(errno));
    }
    const bool written = write_all(fd, bytes) && sync_descriptor(fd) == 0;
    const std::string why = written ? std::string() : std::strerror(errno);
    if (::close(fd) != 0 || !written) {
        std::error_code ignored;
        std::filesystem::remove(file, ignored);
        throw std::runtime_error("cannot write " + file.string() + (why.empty() ? "" : ": " + why));
    }
    sync_folder(file.parent_path());
    return true;
}

std::string read_file(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + file.string());
    std::ostringstream content;
    content << in.rdbuf();
    if (in.bad()) throw std::runtime_error("cannot read " + file.string());
    return content.str();
}

}  // namespace platform::paths
