// Stands in for a file system whose calls a signal interrupts, as Ctrl+C does on FUSE or NFS.
// Preloaded into a program, every other call of openat, getdents64 and fstatat on each thread
// fails with EINTR before it reaches the system, and getdents64 leaves the type of every entry
// unknown, so that each one is looked up with fstatat. When the program ends, the number of
// calls interrupted is written to the file that KESTRUNE_INTERRUPTED_CALLS names.
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace {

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

template <typename Function>
Function Real(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

struct Report {
  ~Report() {
    const char* path = std::getenv("KESTRUNE_INTERRUPTED_CALLS");
    if (path == nullptr) return;
    if (FILE* file = std::fopen(path, "w")) {
      std::fprintf(file, "%ld\n", g_interrupted.load());
      std::fclose(file);
    }
  }
} g_report;

}  // namespace

extern "C" int openat(int folder, const char* path, int flags, ...) {
  static const auto real = Real<int (*)(int, const char*, int, ...)>("openat");
  mode_t mode = 0;
  if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
    va_list arguments;
    va_start(arguments, flags);
    mode = static_cast<mode_t>(va_arg(arguments, unsigned));
    va_end(arguments);
  }
  if (Interrupt()) return -1;
  return real(folder, path, flags, mode);
}

extern "C" ssize_t getdents64(int fd, void* buffer, size_t size) {
  static const auto real = Real<ssize_t (*)(int, void*, size_t)>("getdents64");
  if (Interrupt()) return -1;
  const ssize_t got = real(fd, buffer, size);
  for (ssize_t offset = 0; offset < got;) {
    auto* entry = reinterpret_cast<dirent64*>(static_cast<char*>(buffer) + offset);
    entry->d_type = DT_UNKNOWN;
    offset += entry->d_reclen;
  }
  return got;
}

extern "C" int fstatat(int folder, const char* path, struct stat* info, int flags) {
  static const auto real = Real<int (*)(int, const char*, struct stat*, int)>("fstatat");
  if (Interrupt()) return -1;
  return real(folder, path, info, flags);
}
