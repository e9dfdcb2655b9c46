#include "listing/start_values.h"

#include "listing/parse_integer.h"

namespace kestrune {

std::vector<std::string> ProgramArguments(int argc, const char* const* argv) {
  std::vector<std::string> arguments = CommandLineArguments(argc, argv);
  std::erase(arguments, std::string());
  return arguments;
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
