#include <sys/sysmacros.h>

#include "platform/beyond_posix.h"

namespace kestrune {

bool IsOwnTerminal(std::uint64_t device) {
  // /dev/tty: major 5, minor 0.
  return device == makedev(5, 0);
}

}  // namespace kestrune
