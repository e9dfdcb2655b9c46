// ParseInteger agrees with a plain reading of the integer syntax: leading blanks, then a
// signed decimal number in the 32-bit range, or a hexadecimal prefix and at most 8
// significant digits taken as a 32-bit pattern, and nothing after it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "listing/parse_integer.h"

namespace {

bool IsDecimal(char c) {
  return c >= '0' && c <= '9';
}
bool IsHex(char c) {
  return IsDecimal(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

template <typename Accept>
bool All(std::string_view text, Accept accept) {
  for (const char c : text) {
    if (!accept(c)) return false;
  }
  return !text.empty();
}

std::string_view WithoutLeadingZeros(std::string_view digits) {
  const std::size_t first = digits.find_first_not_of('0');
  return first == std::string_view::npos ? std::string_view("0") : digits.substr(first);
}

std::optional<std::int32_t> Reference(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  std::string_view hex;
  bool isHex = true;
  if (text.starts_with("0x") || text.starts_with("0X")) {
    hex = text.substr(2);
  } else if (text.starts_with("$") || text.starts_with("x") || text.starts_with("X")) {
    hex = text.substr(1);
  } else {
    isHex = false;
  }
  if (isHex) {
    if (!All(hex, IsHex)) return std::nullopt;
    const std::string_view significant = WithoutLeadingZeros(hex);
    if (significant.size() > 8) return std::nullopt;
    const std::string digits(significant);
    const auto pattern = static_cast<std::uint32_t>(std::strtoul(digits.c_str(), nullptr, 16));
    return static_cast<std::int32_t>(pattern);
  }
  bool negative = false;
  if (text.starts_with("+") || text.starts_with("-")) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (!All(text, IsDecimal)) return std::nullopt;
  const std::string_view significant = WithoutLeadingZeros(text);
  if (significant.size() > 10) return std::nullopt;
  const std::string digits(significant);
  long long value = std::strtoll(digits.c_str(), nullptr, 10);
  if (negative) value = -value;
  if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::optional<std::int32_t> parsed = kestrune::ParseInteger(text);
  const std::optional<std::int32_t> expected = Reference(text);
  if (parsed != expected) std::abort();
  return 0;
}
