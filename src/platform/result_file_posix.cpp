#include "platform/result_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace kestrune {

WriteError::WriteError(int error) : std::runtime_error(std::strerror(error)), m_error(error) {}

bool ResultFile::Open(const std::string& name) {
  Close();
  struct stat info;
  if (name.empty()) {
    if (fstat(STDOUT_FILENO, &info) != 0 ||
        !(S_ISREG(info.st_mode) || S_ISFIFO(info.st_mode) || S_ISCHR(info.st_mode))) {
      return false;
    }
    m_fd = STDOUT_FILENO;
    m_ownsFd = false;
  } else {
    // Non-blocking so that a FIFO without a reader is refused instead of waited for.
    const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) return false;
    // Only a regular file is locked and emptied: a device such as /dev/null or a pipe may
    // serve any number of writers at once.
    const bool ready =
        fstat(fd, &info) == 0 && fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) == 0 &&
        (!S_ISREG(info.st_mode) || (flock(fd, LOCK_EX | LOCK_NB) == 0 && ftruncate(fd, 0) == 0));
    if (!ready) {
      close(fd);
      return false;
    }
    m_fd = fd;
    m_ownsFd = true;
  }
  m_unbuffered = S_ISCHR(info.st_mode);
  m_used = 0;
  return true;
}

void ResultFile::Send(const char* data, std::size_t size) {
  std::size_t sent = 0;
  while (sent < size) {
    const ssize_t n = write(m_fd, data + sent, size - sent);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int error = n < 0 ? errno : ENOSPC;
      // A block refused half-way is taken back whole, so the file ends at a block boundary.
      const off_t end = sent > 0 ? lseek(m_fd, 0, SEEK_CUR) : -1;
      const off_t blockStart = end - static_cast<off_t>(sent);
      if (end >= 0 && blockStart >= 0 && ftruncate(m_fd, blockStart) == 0) {
        lseek(m_fd, blockStart, SEEK_SET);
      }
      throw WriteError(error);
    }
    sent += static_cast<std::size_t>(n);
  }
}

bool ResultFile::Release() noexcept {
  return close(m_fd) == 0;
}

}  // namespace kestrune
