#include <windows.h>

#include <limits>

#include "platform/process_setup.h"

namespace kestrune {

void PrepareProcess() {
  // A drive with no disk in it is an unreadable folder, not a box that asks for one.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
}

std::size_t OpenFilesLimit() {
  // Handles are limited only by memory.
  return std::numeric_limits<std::size_t>::max();
}

}  // namespace kestrune
