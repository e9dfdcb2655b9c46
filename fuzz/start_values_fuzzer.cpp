// The start values from a program's arguments (the input's NUL bytes separate them):
// empty arguments take no position; the start folder is argument 1 unchanged or the current
// folder; the depth text is the decimal form of a valid 32-bit integer, and "255" when
// argument 2 is missing or no integer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "listing/parse_integer.h"
#include "listing/start_values.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

// Canonical decimal: "0", or an optional "-" and digits without a leading zero, in range.
bool IsCanonicalInt32(const std::string& text) {
  const std::string digits = text.starts_with("-") ? text.substr(1) : text;
  if (digits.empty() || digits.size() > 10 || (digits[0] == '0' && digits.size() > 1)) {
    return false;
  }
  for (const char c : digits) {
    if (c < '0' || c > '9') return false;
  }
  if (text == "-0") return false;
  const long long value = std::stoll(text);
  return value >= INT32_MIN && value <= INT32_MAX;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> all = {"program"};
  all.emplace_back();
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      all.emplace_back();
    } else {
      all.back().push_back(static_cast<char>(data[i]));
    }
  }
  std::vector<const char*> argv;
  std::vector<std::string> expected;
  for (std::size_t i = 0; i < all.size(); ++i) {
    argv.push_back(all[i].c_str());
    if (i > 0 && !all[i].empty()) expected.push_back(all[i]);
  }
  argv.push_back(nullptr);

  const std::vector<std::string> arguments =
      kestrune::ProgramArguments(static_cast<int>(all.size()), argv.data());
  Require(arguments == expected);

  const kestrune::StartValues values = kestrune::StartValuesFromArguments(arguments);
  if (arguments.empty()) {
    Require(values.StartDir == kestrune::CurrentFolder());
  } else {
    Require(values.StartDir == arguments[0]);
  }
  Require(IsCanonicalInt32(values.MaxLevel));
  const auto depth = arguments.size() >= 2 ? kestrune::ParseInteger(arguments[1]) : std::nullopt;
  Require(values.MaxLevel == (depth ? std::to_string(*depth) : "255"));
  return 0;
}
