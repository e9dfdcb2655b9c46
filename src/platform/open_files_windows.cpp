#include "platform/open_files.h"

namespace kestrune {

std::size_t OpenFilesInUse() {
  return 0;
}

}  // namespace kestrune
