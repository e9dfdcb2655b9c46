/*
 * Only "/" separates here; an empty path given to AppendSeparator becomes "/".
 */
#include "platform/path.h"

namespace kestrune {

const char kPathSeparator = '/';

void AppendSeparator(std::string& path) {
  if (path.empty() || path.back() != '/') path += '/';
}

bool IsProgramName(std::string_view) {
  return false;
}

}  // namespace kestrune
