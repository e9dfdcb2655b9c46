#include <sys/vfs.h>

#include "platform/beyond_posix.h"

namespace kestrune {

bool IsPipeWithoutName(int fd) {
  // Such a pipe lives in the kernel's pipe file system; a FIFO, in the file system it is
  // named in.
  constexpr long kPipeFileSystem = 0x50495045;  // "PIPE"
  struct statfs system;
  return fstatfs(fd, &system) == 0 && system.f_type == kPipeFileSystem;
}

}  // namespace kestrune
