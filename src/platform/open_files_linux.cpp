#include <dirent.h>

#include "platform/beyond_posix.h"

namespace kestrune {

std::optional<std::size_t> ListedOpenFiles() {
  DIR* dir = opendir("/proc/self/fd");
  if (dir == nullptr) return std::nullopt;  // no /proc
  std::size_t count = 0;
  while (const dirent* entry = readdir(dir)) count += entry->d_name[0] != '.';
  closedir(dir);
  // Less the one that read the list.
  return count > 0 ? count - 1 : 0;
}

}  // namespace kestrune
