#include "platform/user_files_posix.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

#include "platform/user_files.h"

namespace kestrune {

ChildFile ReadOpenedFile(int fd) {
  ChildFile file;
  if (fd < 0) {
    file.Exists = errno != ENOENT && errno != ENOTDIR;
    if (file.Exists) file.Error = errno;
    return file;
  }
  file.Exists = true;
  char buffer[16 * 1024];
  for (;;) {
    const ssize_t got = Uninterrupted([&] { return read(fd, buffer, sizeof buffer); });
    if (got < 0) file.Error = errno;
    if (got <= 0) break;
    file.Text.append(buffer, static_cast<std::size_t>(got));
  }
  close(fd);
  return file;
}

ChildFile ReadTextFile(const std::string& path) {
  int fd;
  do {
    fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  return ReadOpenedFile(fd);
}

bool EntryExists(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
}

std::string AbsolutePath(const std::string& path) {
  const std::unique_ptr<char, decltype(&std::free)> resolved(realpath(path.c_str(), nullptr),
                                                             &std::free);
  return resolved ? std::string(resolved.get()) : path;
}

std::optional<std::string> EnvironmentValue(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::string HomeFolder() {
  return EnvironmentValue("HOME").value_or(std::string());
}

bool NamesIgnoreCase() {
  return false;
}

}  // namespace kestrune
