// Reading integers from text: the one syntax of every depth limit the program reads.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace kestrune {

/// Reads a signed 32-bit integer: leading blanks (spaces only), then "+" or "-" and decimal
/// digits, or a hexadecimal prefix ("$", "x", "X", "0x", "0X") and at most 8 significant
/// hexadecimal digits taken as a two's-complement pattern, or decimal digits; nothing may
/// follow. Empty when the text is anything else or the decimal value is out of range.
std::optional<std::int32_t> ParseInteger(std::string_view text);

}  // namespace kestrune
