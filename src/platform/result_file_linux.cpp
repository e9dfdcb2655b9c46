#include <fcntl.h>
#include <sys/file.h>
#include <sys/vfs.h>

#include <cerrno>

#include "platform/beyond_posix.h"

namespace kestrune {

bool IsPipeWithoutName(int fd) {
  // Such a pipe lives in the kernel's pipe file system; a FIFO, in the file system it is
  // named in.
  constexpr long kPipeFileSystem = 0x50495045;  // "PIPE"
  struct statfs system;
  return fstatfs(fd, &system) == 0 && system.f_type == kPipeFileSystem;
}

int OpenUnnamedFile(const char* folder) {
  // Linux's O_TMPFILE: an inode that no name ever reaches, gone with its last descriptor.
  return open(folder, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
}

int HoldExclusively(int fd) {
  // flock's lock belongs to the opening, so a second opening in the same process is
  // refused too, where a lock of fcntl's would be granted to it.
  return flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : errno;
}

}  // namespace kestrune
