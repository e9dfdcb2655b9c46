// Files read whole on POSIX systems, by the program's own paths and by a folder's.
#pragma once

#include <cerrno>
#include <chrono>
#include <thread>

#include "platform/folder_source.h"

namespace kestrune {

/// Whether `error` is a want of memory or descriptors that may pass (a file system short of
/// memory, descriptors that another thread is closing).
inline bool Transient(int error) {
  return error == ENOMEM || error == EAGAIN || error == EMFILE || error == ENFILE;
}

/// `call` (a system call that fails with a negative result and errno) made again when a
/// signal interrupted it (Ctrl+C on FUSE or NFS), and a transient failure tried again four
/// times, a moment later each time, within about 85 ms in all, before it counts.
template <typename Call>
auto Uninterrupted(Call call) {
  auto wait = std::chrono::milliseconds(1);
  int tries = 0;
  for (;;) {
    const auto result = call();
    if (result >= 0 || (errno != EINTR && (!Transient(errno) || ++tries > 4))) return result;
    if (errno == EINTR) continue;
    std::this_thread::sleep_for(wait);
    wait *= 4;
  }
}

/// The file that `fd` was opened on read whole and `fd` closed; `fd` is what the open call
/// gave, and when it is negative errno tells why (Exists false when there is no such file).
ChildFile ReadOpenedFile(int fd);

}  // namespace kestrune
