#include "platform/process_setup.h"

#include <signal.h>
#include <sys/resource.h>

#include <algorithm>

#include "platform/beyond_posix.h"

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
