#include "platform/path.h"

namespace kestrune {

const char kPathSeparator = '\\';

void AppendSeparator(std::string& path) {
  if (path.empty() || (path.back() != '\\' && path.back() != '/')) path += '\\';
}

bool IsProgramName(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return false;
  std::string ending(name.substr(dot + 1));
  for (char& c : ending) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return ending == "exe" || ending == "com" || ending == "bat" || ending == "cmd";
}

}  // namespace kestrune
