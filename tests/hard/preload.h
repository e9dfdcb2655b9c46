// What the libraries preloaded into a program to stand in for a file system share: the calls
// they stand in front of, and a count written out when the program ends.
#pragma once

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/types.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace kestrune::preload {

/// The C library's own `name`, the one the preloaded library stands in front of.
template <typename Function>
Function Real(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

/// The mode that openat's `flags` say follows them among `arguments`, else 0.
inline mode_t OpenMode(int flags, va_list arguments) {
  if ((flags & O_CREAT) == 0 && (flags & O_TMPFILE) != O_TMPFILE) return 0;
  return static_cast<mode_t>(va_arg(arguments, unsigned));
}

/// Leaves the type of every entry of a getdents64 answer unknown, so that each one is looked
/// up with fstatat.
inline void LeaveTypesUnknown(void* records, ssize_t got) {
  for (ssize_t offset = 0; offset < got;) {
    auto* entry = reinterpret_cast<dirent64*>(static_cast<char*>(records) + offset);
    entry->d_type = DT_UNKNOWN;
    offset += entry->d_reclen;
  }
}

/// Writes `count` to the file that the environment variable `variable` names, if it names
/// one, when the program ends.
class CountAtExit {
 public:
  CountAtExit(const char* variable, const std::atomic<long>& count)
      : m_variable(variable), m_count(count) {}
  ~CountAtExit() {
    const char* path = std::getenv(m_variable);
    if (path == nullptr) return;
    if (FILE* file = std::fopen(path, "w")) {
      std::fprintf(file, "%ld\n", m_count.load());
      std::fclose(file);
    }
  }
  CountAtExit(const CountAtExit&) = delete;
  CountAtExit& operator=(const CountAtExit&) = delete;

 private:
  const char* const m_variable;
  const std::atomic<long>& m_count;
};

}  // namespace kestrune::preload
