// Stands in for a file system whose calls a signal interrupts, as Ctrl+C does on FUSE or NFS.
// Preloaded into a program, every other call of openat, getdents64 and fstatat on each thread
// fails with EINTR before it reaches the system, and getdents64 leaves the type of every entry
// unknown, so that each one is looked up with fstatat. When the program ends, the number of
// calls interrupted is written to the file that KESTRUNE_INTERRUPTED_CALLS names.
#include <sys/stat.h>

#include <atomic>
#include <cerrno>

#include "preload.h"

namespace {

using kestrune::preload::Real;

std::atomic<long> g_interrupted = 0;

// Whether this call is one to interrupt: every other one on each thread.
bool Interrupt() {
  thread_local bool next = true;
  next = !next;
  if (next) return false;
  ++g_interrupted;
  errno = EINTR;
  return true;
}

const kestrune::preload::CountAtExit g_report("KESTRUNE_INTERRUPTED_CALLS", g_interrupted);

}  // namespace

extern "C" int openat(int folder, const char* path, int flags, ...) {
  static const auto real = Real<int (*)(int, const char*, int, ...)>("openat");
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = kestrune::preload::OpenMode(flags, arguments);
  va_end(arguments);
  if (Interrupt()) return -1;
  return real(folder, path, flags, mode);
}

extern "C" ssize_t getdents64(int fd, void* buffer, size_t size) {
  static const auto real = Real<ssize_t (*)(int, void*, size_t)>("getdents64");
  if (Interrupt()) return -1;
  const ssize_t got = real(fd, buffer, size);
  kestrune::preload::LeaveTypesUnknown(buffer, got);
  return got;
}

extern "C" int fstatat(int folder, const char* path, struct stat* info, int flags) {
  static const auto real = Real<int (*)(int, const char*, struct stat*, int)>("fstatat");
  if (Interrupt()) return -1;
  return real(folder, path, info, flags);
}
