#include "platform/path.h"

#include <sys/stat.h>

namespace kestrune {

const char kPathSeparator = '/';

void AppendSeparator(std::string& path) {
  if (path.empty() || path.back() != '/') path += '/';
}

bool IsExecutableFile(const std::string& nativePath) {
  struct stat info;
  return lstat(nativePath.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
         (info.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0;
}

}  // namespace kestrune
