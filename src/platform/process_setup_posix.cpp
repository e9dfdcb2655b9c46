#include "platform/process_setup.h"

#include <signal.h>
#include <sys/resource.h>

#include <algorithm>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace kestrune {
namespace {

// Open files wanted: one folder per level of the deepest walk (255) and the program's own,
// with room to spare. Not more, since the programs started from here (the desktop's viewer
// of the result file) inherit the limit, and some of them close every descriptor up to it.
constexpr rlim_t kWantedOpenFiles = 4096;

void RaiseOpenFileLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
  const rlim_t wanted = limit.rlim_max < kWantedOpenFiles ? limit.rlim_max : kWantedOpenFiles;
  if (limit.rlim_cur >= wanted) return;
  limit.rlim_cur = wanted;
  setrlimit(RLIMIT_NOFILE, &limit);
}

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

// The stack of the first thread, where the window's runs walk the folders: its soft limit
// is raised towards what a run needs (the hard limit permitting), as the system checks it
// each time the stack grows. The programs started from here inherit no lower limit.
void RaiseStackLimit() {
  constexpr rlim_t kWantedStack = kRunStackBytes;
  rlimit limit{};
  if (getrlimit(RLIMIT_STACK, &limit) != 0 || limit.rlim_cur >= kWantedStack) return;
  limit.rlim_cur = std::min(limit.rlim_max, kWantedStack);
  setrlimit(RLIMIT_STACK, &limit);
}

}  // namespace

void PrepareProcess() {
  LimitAllocatorArenas();
  RaiseStackLimit();
  // The write then fails with EPIPE or EFBIG: the run sees a reader of standard output that
  // has gone (the end of a filter's work) or a write error.
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
  RaiseOpenFileLimit();
}

}  // namespace kestrune
