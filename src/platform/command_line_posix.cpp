#include <unistd.h>

#include <climits>

#include "platform/command_line.h"

namespace kestrune {

std::vector<std::string> CommandLineArguments(int argc, const char* const* argv) {
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i] != nullptr ? argv[i] : "");
  return arguments;
}

bool IsHelpSwitch(const std::string&) {
  return false;  // "/?" is a path
}

std::string CurrentFolder() {
  // A longer path could be reported (the C library climbs the tree for it) but not opened:
  // the folder is then ".", which opens at any depth.
  std::string path(PATH_MAX, '\0');
  if (getcwd(path.data(), path.size()) == nullptr) return ".";
  path.resize(path.find('\0'));
  return path;
}

}  // namespace kestrune
