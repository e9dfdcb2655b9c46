// UTF-8, the native form of names and texts in the engine, and UTF-16, their form on Windows.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kestrune {

/// Length of the well-formed UTF-8 sequence at the start of `s` (not empty) and its code
/// point; 0 when the first byte does not begin one.
std::size_t DecodeUtf8(std::string_view s, char32_t& codePoint);

/// Appends the UTF-8 form of the code point `c` (at most U+10FFFF) to `out`.
void AppendUtf8(std::string& out, char32_t c);

/// UTF-8 of UTF-16 text; an unpaired surrogate becomes one "?". Sets `*lossy` when one did.
std::string Utf16ToNative(std::u16string_view text, bool* lossy = nullptr);

/// UTF-16 of UTF-8 text; a byte outside a well-formed UTF-8 sequence becomes U+FFFD.
std::u16string NativeToUtf16(std::string_view text);

}  // namespace kestrune
