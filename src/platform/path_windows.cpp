#include "platform/path.h"

namespace kestrune {

const char kPathSeparator = '\\';

void AppendSeparator(std::string& path) {
  if (path.empty() || (path.back() != '\\' && path.back() != '/')) path += '\\';
}

}  // namespace kestrune
