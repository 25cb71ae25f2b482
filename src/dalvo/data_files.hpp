// The five data files of the data folder: the save at exit, the loader at start, and the
// writes of events.dat and notes.dat that the sync and the notes editor make between the two.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace dalvo {

// Writes settings.dat, auth.dat, events.dat, alarms.dat and notes.dat, in this order, into the
// data folder of `persk::portable`. Each file is written on its own: one that cannot be written
// is logged, reported (`report_unwritable_file`) and keeps its old content, and the others are
// still written. While a loader runs, each file waits until the loader has read it. A file that
// did not read whole is kept aside first (`keep_damaged_aside`).
void save();

// Says that a loader is about to run: until it has read a file, no writer replaces that file.
// The start calls it before it starts the loader's thread, so an exit at once still waits.
void announce_loader();

// The start-up loader, run once on its own thread with the data folder: reads auth.dat,
// alarms.dat, notes.dat and events.dat, regroups the Events screen and recounts the Calendar days
// through `persk::cl`, collects the categories, takes out duplicates and restores the sign-ins.
// What was set or added before a file was read (alarms, events) stays after what it holds. Every
// readable record of a damaged file is kept, and events that cannot be kept are left out (both
// logged). Progress goes to `persk::status`, which ends at none whatever fails.
void load_settings(const std::string& path);

// The start's read of settings.dat: copies its positions in order into the nine settings and
// stops at the first that cannot be read, leaving the rest at their values. False when no
// position was read.
bool read_settings(const std::filesystem::path& folder);

// Writes the whole `persk::events` to events.dat in the data folder. Writers of events.dat take
// turns, and each writes the store as it stood when its turn came (read under
// `persk::events_mutex`, which no caller may hold). Throws when it cannot write.
void write_events_file();
// Writes the whole `persk::notes` to notes.dat in the data folder. Throws when it cannot write.
void write_notes_file();

// Runs `work` once the loader has read notes.dat (or found none), holding `persk::state_mutex`:
// at once when it has, else on the loader's thread right after its read, in the order asked.
// A save of notes made before then would be lost to the loader's read and would replace the
// stored notes with one edit; the notes editor saves through here.
void after_notes_read(std::function<void()> work);

// Whether the loader has put the stored events in place (or found none). A sync must not replace
// the events or write events.dat before then.
bool events_loaded();
void wait_for_loaded_events();

}  // namespace dalvo
