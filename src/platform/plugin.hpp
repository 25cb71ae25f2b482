// Libraries that an idle run never needs (the HTTPS client with its TLS stack, the sound output
// with its decoders, the iCalendar library) live in small plugins of ours that are loaded on
// first use, so a program that only ticks does not map them, nor relocate them at start.
#pragma once

#include <stdexcept>
#include <string>

namespace platform::plugin {

// The plugin file is missing, cannot be loaded, or lacks its entry.
struct load_error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Where the plugins are looked for: the folder of the platform library itself, where the build
// puts them beside the modules.
std::string folder();
// Looks in `other` instead (empty: the usual folder again). Plugins already kept stay.
void use_folder(const std::string& other);

// One loaded plugin, libmerivane_<name>.so. Its entry `merivane_<name>_entry` is a function
// without arguments that returns the plugin's table of operations. The plugin goes again when
// the last handle is closed; a table or anything made by the plugin must not outlive it.
class library {
public:
    // Throws load_error.
    explicit library(const std::string& name);
    ~library();
    library(const library&) = delete;
    library& operator=(const library&) = delete;

    template <class table>
    const table& entry() const {
        return *static_cast<const table*>(entry_);
    }
    const void* raw_entry() const { return entry_; }

private:
    void* handle_;
    const void* entry_;
};

// The table of plugin `name`, loaded on the first call and kept for the rest of the run.
// Throws load_error; a later call tries again.
const void* kept_entry(const std::string& name);

template <class table>
const table& kept(const std::string& name) {
    return *static_cast<const table*>(kept_entry(name));
}

}  // namespace platform::plugin
