// How the process's heap gives memory back to the system.
#pragma once

namespace platform::memory {

// Bounds what the heap keeps for itself: few arenas for the worker threads (each would keep its
// own pages after its thread ends) and a small trim threshold, so freed memory at the top of the
// heap goes back at once. Called first thing in the program, before any thread starts.
void bound_heap();

// Gives the freed pages of every arena back to the system, after a large batch of work (the
// load of the data files, a pull) has let go of its buffers.
void give_back_freed();

}  // namespace platform::memory
