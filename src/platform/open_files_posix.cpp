#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>

#include <algorithm>

#include "platform/open_files.h"

namespace kestrune {

std::size_t OpenFilesInUse() {
  if (DIR* dir = opendir("/proc/self/fd")) {
    std::size_t count = 0;
    while (const dirent* entry = readdir(dir)) count += entry->d_name[0] != '.';
    closedir(dir);
    // Less the one that read the list.
    return count > 0 ? count - 1 : 0;
  }
  // No /proc: every descriptor below the limit is asked about.
  rlimit limit{};
  const rlim_t highest = getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
                             ? std::min<rlim_t>(limit.rlim_cur, 65536)
                             : 65536;
  std::size_t count = 0;
  for (int fd = 0; static_cast<rlim_t>(fd) < highest; ++fd) count += fcntl(fd, F_GETFD) != -1;
  return count;
}

}  // namespace kestrune
