#include <windows.h>

#include "platform/process_setup.h"

namespace kestrune {

void PrepareProcess() {
  // A drive with no disk in it is an unreadable folder, not a box that asks for one.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
}

}  // namespace kestrune
