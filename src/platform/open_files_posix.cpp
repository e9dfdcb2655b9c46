#include <fcntl.h>
#include <sys/resource.h>

#include <algorithm>
#include <limits>

#include "platform/beyond_posix.h"
#include "platform/open_files.h"

namespace kestrune {

std::size_t OpenFilesInUse() {
  if (const std::optional<std::size_t> listed = ListedOpenFiles()) return *listed;
  // Not listed: every descriptor below the limit is asked about.
  rlimit limit{};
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

}  // namespace kestrune
