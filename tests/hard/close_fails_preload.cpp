// Stands in for a file system that reports a failed write only when the file is closed
// (NFS, a disk quota). Preloaded into a program, close() of a file whose path holds the text
// of KESTRUNE_CLOSE_FAILS releases the descriptor and fails with EIO.
#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool PathHolds(int fd, const char* text) {
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char target[4096];
  const ssize_t length = readlink(link, target, sizeof target - 1);
  if (length <= 0) return false;
  target[length] = '\0';
  return std::strstr(target, text) != nullptr;
}

}  // namespace

extern "C" int close(int fd) {
  using Close = int (*)(int);
  static const auto realClose = reinterpret_cast<Close>(dlsym(RTLD_NEXT, "close"));
  const char* marker = std::getenv("KESTRUNE_CLOSE_FAILS");
  const bool fail = marker != nullptr && marker[0] != '\0' && PathHolds(fd, marker);
  const int result = realClose(fd);
  if (!fail || result != 0) return result;
  errno = EIO;
  return -1;
}
