#include "platform/path.h"

namespace kestrune {

const char kPathSeparator = '\\';

void AppendSeparator(std::string& path) {
  if (path.empty() || (path.back() != '\\' && path.back() != '/')) path += '\\';
}

bool IsExecutableFile(const std::string& nativePath) {
  const std::size_t dot = nativePath.rfind('.');
  if (dot == std::string::npos) return false;
  std::string ending = nativePath.substr(dot + 1);
  for (char& c : ending) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return ending == "exe" || ending == "com" || ending == "bat" || ending == "cmd";
}

}  // namespace kestrune
