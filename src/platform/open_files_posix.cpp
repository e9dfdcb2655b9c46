/*
 * Counts open descriptors from the system's list, or by probing each number when there is none,
 * reads the soft limit, and grows the descriptor table early by briefly opening a high descriptor.
 */
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <limits>

#include "platform/beyond_posix.h"
#include "platform/open_files.h"

namespace kestrune {

std::size_t OpenFilesInUse() {
  if (const std::optional<std::size_t> listed = ListedOpenFiles()) return *listed;
  // Not listed: every descriptor below the limit is asked about.
  rlimit limit{};
  // The cap keeps a huge or missing limit from costing more than 65536 calls.
  const rlim_t highest = getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
                             ? std::min<rlim_t>(limit.rlim_cur, 65536)
                             : 65536;
  std::size_t count = 0;
  for (int fd = 0; static_cast<rlim_t>(fd) < highest; ++fd) count += fcntl(fd, F_GETFD) != -1;
  return count;
}

std::size_t OpenFilesLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
    return std::numeric_limits<std::size_t>::max();
  }
  return static_cast<std::size_t>(limit.rlim_cur);
}

void ReserveOpenFiles(std::size_t count) {
  // The table grows to hold the highest descriptor open, and never shrinks.
  const int any = open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (any < 0) return;
  // Numbers start at 0, so 1024 descriptors end at 1023; a count of 0 gives -1, and nothing is
  // duplicated.
  const auto highest = static_cast<int>(std::min<std::size_t>(count, OpenFilesLimit()) - 1);
  const int last = highest > any ? fcntl(any, F_DUPFD_CLOEXEC, highest) : -1;
  if (last >= 0) close(last);
  close(any);
}

}  // namespace kestrune
