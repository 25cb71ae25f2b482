#include "platform/plugin.hpp"

#include <dlfcn.h>

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>

namespace platform::plugin {

namespace {

std::mutex folder_mutex;
std::string chosen_folder;

}  // namespace

void use_folder(const std::string& other) {
    std::lock_guard lock(folder_mutex);
    chosen_folder = other;
}

std::string folder() {
    {
        std::lock_guard lock(folder_mutex);
        if (!chosen_folder.empty()) return chosen_folder;
    }
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&folder), &info) || !info.dli_fname)
        throw load_error("cannot tell where the platform library lies");
    return std::filesystem::path(info.dli_fname).parent_path().string();
}

library::library(const std::string& name) : handle_(nullptr), entry_(nullptr) {
    const std::string file = (std::filesystem::path(folder()) / ("libmerivane_" + name + ".so")).string();
    // Local: the plugin's libraries stay out of the symbol lookup of everything else.
    int mode = RTLD_NOW | RTLD_LOCAL;
#ifdef MERIVANE_SANITIZED
    // A sanitizer reads an unloaded library's memory as lost and cannot name its code: under one,
    // a plugin let go stays mapped.
    mode |= RTLD_NODELETE;
#endif
    handle_ = dlopen(file.c_str(), mode);
    if (!handle_) {
        const char* reason = dlerror();
        throw load_error("cannot load " + file + ": " + (reason ? reason : "unknown error"));
    }
    using entry_function = const void* (*)();
    const std::string symbol = "merivane_" + name + "_entry";
    auto* get = reinterpret_cast<entry_function>(dlsym(handle_, symbol.c_str()));
    if (!get) {
        dlclose(handle_);
        throw load_error(file + " has no " + symbol);
    }
    entry_ = get();
}

library::~library() { dlclose(handle_); }

const void* kept_entry(const std::string& name) {
    static std::mutex mutex;
    // Never destroyed: code of a plugin may still run while the process ends.
    static auto* loaded = new std::map<std::string, std::unique_ptr<library>>;
    std::lock_guard lock(mutex);
    auto& slot = (*loaded)[name];
    if (!slot) slot = std::make_unique<library>(name);
    return slot->raw_entry();
}

}  // namespace platform::plugin
