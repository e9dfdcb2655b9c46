#include "platform/open_files.h"

#include <limits>

namespace kestrune {

std::size_t OpenFilesInUse() {
  return 0;
}

std::size_t OpenFilesLimit() {
  // Handles are limited only by memory.
  return std::numeric_limits<std::size_t>::max();
}

void ReserveOpenFiles(std::size_t) {}

}  // namespace kestrune
