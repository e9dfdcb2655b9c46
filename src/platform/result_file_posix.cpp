#include "platform/result_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/beyond_posix.h"
#include "platform/system_error.h"

namespace kestrune {

namespace {

// Why a named result file can't be opened: a FIFO without a reader says ENXIO, which a
// person reads better as a pipe without a reader.
int OpenFailure(const std::string& name, int error) {
  struct stat info;
  if (error == ENXIO && stat(name.c_str(), &info) == 0 && S_ISFIFO(info.st_mode)) return EPIPE;
  return error;
}

// Readies an opened named result file; 0, or the error code. Only a regular file is locked
// and emptied: a device such as /dev/null or a pipe may serve any number of writers at once.
int Prepare(int fd, struct stat& info) {
  if (fstat(fd, &info) != 0 || fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    return errno;
  }
  if (!S_ISREG(info.st_mode)) return 0;
  // Another run holds the file: busy, not "try again".
  if (const int error = HoldExclusively(fd); error != 0) {
    return error == EWOULDBLOCK ? EBUSY : error;
  }
  return ftruncate(fd, 0) == 0 ? 0 : errno;
}

// Whether a reader that leaves `fd` ends the run quietly, as it ends a filter: when `fd` is
// standard output itself under another name (/dev/stdout, /dev/fd/1), or a pipe without a
// name (/dev/fd/N of a shell's process substitution). A FIFO in the file system was named
// for this listing, and a reader that leaves it early is a failed write.
bool EndsLikeAFilter(int fd, const struct stat& info) {
  struct stat output;
  if (fstat(STDOUT_FILENO, &output) == 0 && output.st_dev == info.st_dev &&
      output.st_ino == info.st_ino) {
    return true;
  }
  return S_ISFIFO(info.st_mode) && IsPipeWithoutName(fd);
}

}  // namespace

bool ResultFile::Open(const std::string& name) {
  Close();
  m_error = 0;
  m_readerGone = false;
  m_failedInSpool = false;
  m_spoolFolder.clear();
  m_terminal = false;
  struct stat info;
  if (name.empty()) {
    // Any standard output that takes writes: a service manager may hand over a socket.
    const int flags = fcntl(STDOUT_FILENO, F_GETFL);
    if (flags < 0 || fstat(STDOUT_FILENO, &info) != 0) {
      m_error = errno;
      return false;
    }
    if ((flags & O_ACCMODE) == O_RDONLY) {
      m_error = EBADF;
      return false;
    }
    m_fd = STDOUT_FILENO;
    m_ownsFd = false;
    m_endsLikeAFilter = true;
  } else {
    // Non-blocking so that a FIFO without a reader is refused instead of waited for.
    const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) {
      m_error = OpenFailure(name, errno);
      return false;
    }
    if (const int error = Prepare(fd, info); error != 0) {
      close(fd);
      m_error = error;
      return false;
    }
    m_fd = fd;
    m_ownsFd = true;
    m_endsLikeAFilter = EndsLikeAFilter(fd, info);
  }
  m_unbuffered = S_ISCHR(info.st_mode);
  m_terminal = isatty(m_fd) == 1;
  m_used = 0;
  m_sent = 0;
  // Standard output may be a file opened for appending, or at any place of one.
  const off_t start = lseek(m_fd, 0, SEEK_CUR);
  m_start = start > 0 ? static_cast<std::uint64_t>(start) : 0;
  m_canWriteOver = S_ISREG(info.st_mode) && start >= 0 && (fcntl(m_fd, F_GETFL) & O_APPEND) == 0;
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
      // Standard output or a pipe whose reader has gone ends a filter's work.
      throw WriteError(error, MeansReaderGone(error) && m_endsLikeAFilter);
    }
    sent += static_cast<std::size_t>(n);
  }
}

void ResultFile::SendAt(std::uint64_t offset, const char* data, std::size_t size) {
  std::size_t sent = 0;
  while (sent < size) {
    const ssize_t n = pwrite(m_fd, data + sent, size - sent, static_cast<off_t>(offset + sent));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw WriteError(n < 0 ? errno : ENOSPC);
    sent += static_cast<std::size_t>(n);
  }
}

int ResultFile::Release() noexcept {
  return close(m_fd) == 0 ? 0 : errno;
}

int ResultFile::OpenSpool() {
  const char* folder = std::getenv("TMPDIR");
  m_spoolFolder = folder != nullptr && *folder != '\0' ? folder : "/tmp";
  // A file without a name where the system makes one; else one named, and unnamed at once.
  int fd = OpenUnnamedFile(m_spoolFolder.c_str());
  if (fd < 0) {
    std::string name = m_spoolFolder + (m_spoolFolder.ends_with('/') ? "" : "/");
    name += "kestrune-cli.XXXXXX";
    fd = mkstemp(name.data());
    if (fd < 0) return errno;
    unlink(name.c_str());
    fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
  m_spool = fd;
  return 0;
}

void ResultFile::SpoolWrite(std::uint64_t offset, const char* data, std::size_t size) {
  std::size_t sent = 0;
  while (sent < size) {
    const ssize_t n = pwrite(m_spool, data + sent, size - sent, static_cast<off_t>(offset + sent));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw WriteError(n < 0 ? errno : ENOSPC, false, true);
    sent += static_cast<std::size_t>(n);
  }
}

void ResultFile::SpoolRead(std::uint64_t offset, char* data, std::size_t size) {
  std::size_t read = 0;
  while (read < size) {
    const ssize_t n = pread(m_spool, data + read, size - read, static_cast<off_t>(offset + read));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw WriteError(n < 0 ? errno : EIO, false, true);
    read += static_cast<std::size_t>(n);
  }
}

void ResultFile::ReleaseSpool() noexcept {
  close(m_spool);
}

}  // namespace kestrune
