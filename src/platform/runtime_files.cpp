#include "platform/runtime_files.hpp"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace platform::runtime_files {

namespace {

// What keeps `folder` from being a folder only this user can write in (a real folder, no link,
// owned by this user, that no group or other user may write into); empty when nothing does.
std::string fault_of(const std::filesystem::path& folder) {
    struct stat about {};
    if (::lstat(folder.c_str(), &about) != 0) return std::string("it cannot be made: ") + std::strerror(errno);
    if (S_ISLNK(about.st_mode)) return "it is a link";
    if (!S_ISDIR(about.st_mode)) return "it is not a folder";
    if (about.st_uid != ::geteuid()) return "it belongs to another user";
    if (about.st_mode & (S_IWGRP | S_IWOTH)) return "other users can write into it";
    return {};
}

unusable_folder own_folder(std::optional<std::filesystem::path>& found) {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        const std::filesystem::path folder(runtime);
        if (folder.is_absolute() && fault_of(folder).empty()) {
            found = folder;
            return {};
        }
    }
    std::error_code error;
    const std::filesystem::path temporary = std::filesystem::temp_directory_path(error);
    if (error) return {temporary, "there is no temporary folder: " + error.message()};
    const std::filesystem::path folder = temporary / ("merivane-" + std::to_string(::geteuid()));
    ::mkdir(folder.c_str(), 0700);  // another user's folder of that name is refused below
    std::string fault = fault_of(folder);
    if (fault.empty()) {
        found = folder;
        return {};
    }
    return {folder, std::move(fault)};
}

std::optional<std::filesystem::path> own_folder() {
    std::optional<std::filesystem::path> found;
    own_folder(found);
    return found;
}

// FNV-1a: the same name from every build, unlike std::hash.
std::string name_of(const std::filesystem::path& data_folder) {
    std::error_code error;
    std::filesystem::path full = std::filesystem::weakly_canonical(std::filesystem::absolute(data_folder, error), error);
    if (error) full = std::filesystem::absolute(data_folder, error);
    full = full.lexically_normal();
    if (!full.has_filename() && full.has_relative_path()) full = full.parent_path();  // "a/b/" is "a/b"
    std::uint64_t hash = 14695981039346656037ULL;
    for (const char c : full.native()) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ULL;
    }
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return std::string("merivane-") + text;
}

}  // namespace

std::optional<std::filesystem::path> for_data_folder(const std::filesystem::path& data_folder,
                                                     std::string_view suffix) {
    const std::optional<std::filesystem::path> folder = own_folder();
    if (!folder) return std::nullopt;
    return *folder / (name_of(data_folder) + std::string(suffix));
}

unusable_folder why_no_own_folder() {
    std::optional<std::filesystem::path> found;
    return own_folder(found);
}

}  // namespace platform::runtime_files
