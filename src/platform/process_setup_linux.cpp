#include <sys/resource.h>

#include <algorithm>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "platform/beyond_posix.h"

namespace kestrune {

// The arenas of the C library's allocator, set before any thread starts. The threads of
// reading ahead allocate what the walk frees (blocks of entries handed over): with an arena
// each (glibc makes up to eight a core) what is freed stays in the arena that gave it, and
// the peak memory grows with the number of threads (61 MB instead of 22 MB listing 8
// folders of 125,000 names in name order with 32 threads), so two arenas serve them all.
// Under a limit on the address space (ulimit -v) every arena reserves 64 MiB (128 MiB while
// it aligns it); when that fails, the allocator tries to make one again on each allocation
// and maps each block on its own (a run under a 140 MB limit made 1.6 million failing mmap
// calls), so there is one arena for every 256 MiB of the limit, at least the main one.
void LimitAllocatorArenas() {
#ifdef __GLIBC__
  constexpr rlim_t kArenaReservation = rlim_t{256} << 20;
  constexpr rlim_t kSharedArenas = 2;
  rlim_t arenas = kSharedArenas;
  rlimit limit{};
  if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    arenas = std::clamp<rlim_t>(limit.rlim_cur / kArenaReservation, 1, kSharedArenas);
  }
  mallopt(M_ARENA_MAX, static_cast<int>(arenas));
#endif
}

}  // namespace kestrune
