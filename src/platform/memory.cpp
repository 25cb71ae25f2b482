#include "platform/memory.hpp"

#include <cstdlib>  // defines __GLIBC__ on glibc

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace platform::memory {

void bound_heap() {
#if defined(__GLIBC__)
    // Two arenas: the toolkit thread's and one that the loader, the sync and the alarm threads
    // share; their work is short and seldom overlaps.
    mallopt(M_ARENA_MAX, 2);
    mallopt(M_TRIM_THRESHOLD, 128 * 1024);
#endif
}

void give_back_freed() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

}  // namespace platform::memory
