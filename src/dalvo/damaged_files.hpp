// Data files that did not read whole. Before the first write that replaces such a file, its
// original is kept beside it, so what could not be read is never lost to the next save.
#pragma once

#include <filesystem>
#include <string>

namespace dalvo {

// Notes that `file` did not read whole this run (it could not be read, was damaged or cut short,
// or some of its entries were left out); `what` says what was lost, for the log.
void note_damaged(const std::filesystem::path& file, const std::string& what);

// Called before `file` is replaced: when it was noted damaged and its original is not kept yet,
// copies it to "<name>.damaged" beside it or, when that name is taken by an earlier one, to
// "<name>.damaged-<date and time>". Throws when the copy cannot be made: the damaged file must
// then not be replaced.
void keep_damaged_aside(const std::filesystem::path& file);

}  // namespace dalvo
