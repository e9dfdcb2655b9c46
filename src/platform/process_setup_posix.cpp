#include "platform/process_setup.h"

#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <limits>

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

// Under a limit on the address space (ulimit -v), the C library's allocator must not
// reserve room it can't have. Every thread arena it makes reserves 64 MiB of address space
// (128 MiB while it aligns it); when that fails, the thread is left without an arena and
// the allocator tries to make one again on each of the thread's allocations, then maps
// each block on its own: a run under a 140 MB limit made 1.6 million failing mmap calls.
// So it makes one arena for every 256 MiB of the limit, at least one (the main arena,
// which all threads then share); without a limit it keeps its own choice.
void FitArenasToAddressSpace() {
#ifdef __GLIBC__
  constexpr rlim_t kArenaReservation = rlim_t{256} << 20;
  rlimit limit{};
  if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return;
  const rlim_t arenas = std::max<rlim_t>(limit.rlim_cur / kArenaReservation, 1);
  mallopt(M_ARENA_MAX, static_cast<int>(std::min<rlim_t>(arenas, 64)));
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
  FitArenasToAddressSpace();
  RaiseStackLimit();
  // The write then fails with EPIPE or EFBIG: the run sees a reader of standard output that
  // has gone (the end of a filter's work) or a write error.
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
  RaiseOpenFileLimit();
}

std::size_t OpenFilesLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
    return std::numeric_limits<std::size_t>::max();
  }
  return static_cast<std::size_t>(limit.rlim_cur);
}

}  // namespace kestrune
