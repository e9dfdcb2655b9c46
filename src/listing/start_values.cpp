#include "listing/start_values.h"

#include <unistd.h>

#include <cerrno>

#include "listing/parse_integer.h"

namespace kestrune {

std::vector<std::string> ProgramArguments(int argc, const char* const* argv) {
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) {
    if (argv[i] != nullptr && argv[i][0] != '\0') arguments.emplace_back(argv[i]);
  }
  return arguments;
}

std::string CurrentFolder() {
  std::string path(256, '\0');
  while (getcwd(path.data(), path.size()) == nullptr) {
    if (errno != ERANGE) return ".";
    path.resize(path.size() * 2);
  }
  path.resize(path.find('\0'));
  return path;
}

StartValues StartValuesFromArguments(const std::vector<std::string>& arguments) {
  StartValues values;
  values.StartDir = !arguments.empty() ? arguments[0] : CurrentFolder();
  std::optional<std::int32_t> depth;
  if (arguments.size() >= 2) depth = ParseInteger(arguments[1]);
  values.MaxLevel = std::to_string(depth.value_or(kDefaultMaxLevel));
  return values;
}

}  // namespace kestrune
