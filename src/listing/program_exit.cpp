#include "listing/program_exit.h"

#include <cstdio>
#include <cstdlib>

#include "listing/read_ahead.h"

namespace kestrune {

void ExitProgram(int status) {
  std::fflush(nullptr);
  if (ReadAheadThreadsRunning() > 0) std::_Exit(status);
  std::exit(status);
}

}  // namespace kestrune
