// Where Merivane keeps its data.
#pragma once

#include <filesystem>

namespace platform::paths {

// The per-user data folder: $XDG_DATA_HOME/Merivane, default ~/.local/share/Merivane.
std::filesystem::path user_data_folder();
// Writes `bytes` beside `file` and renames it into place, so a failed write never leaves a
// half-written file. Creates missing folders. Throws std::runtime_error on failure.
void write_file_atomically(const std::filesystem::path& file, const std::string& bytes);
// Writes `bytes` into a new `file`, only when no entry of that name exists: false, with nothing
// written, when one does. A failed write leaves no file behind. Throws std::runtime_error on failure.
bool write_new_file(const std::filesystem::path& file, const std::string& bytes);
// Reads a whole file; throws std::runtime_error when it cannot.
std::string read_file(const std::filesystem::path& file);

}  // namespace platform::paths
