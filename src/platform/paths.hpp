// Where Merivane keeps its data.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace platform::paths {

// The per-user data folder: $XDG_DATA_HOME/Merivane, default ~/.local/share/Merivane.
std::filesystem::path user_data_folder();
// Writes `bytes` into a new file of its own beside `file` (made only when no entry of its name
// exists, mode 0600) and renames it into place, so a failed write never leaves a half-written
// file and a link found at `file` is replaced, never written through. The new file is synced before the rename and the folder after it, so that
// after a power cut the file is either the old one or the new one, whole. Creates missing
// folders. Throws std::runtime_error on failure.
void write_file_atomically(const std::filesystem::path& file, const std::string& bytes);
// Writes `bytes` into a new `file` (mode 0600), only when no entry of that name exists, a link
// included: false, with nothing written, when one does. The file and then its folder are synced. A failed write leaves no file
// behind. Throws std::runtime_error on failure.
bool write_new_file(const std::filesystem::path& file, const std::string& bytes);
// Reads a whole file; throws std::runtime_error when it cannot.
std::string read_file(const std::filesystem::path& file);

// What makes a written file or folder entry last: fsync of the descriptor. Tests put a stand-in
// here that watches the calls; an empty one puts fsync back.
using sync_call = std::function<int(int fd)>;
void use_sync(sync_call call);

}  // namespace platform::paths
