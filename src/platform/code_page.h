// 8-bit text: Windows-1251 (the code page of every line the program writes) and
// code page 866 (the DOS code page of the entry lines, on request).
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace kestrune {

/// A byte-for-byte translation of 8-bit text; the length of a text never changes.
using ByteMap = std::array<unsigned char, 256>;

/// Every byte stands for itself.
const ByteMap& IdentityMap();
/// Windows-1251 letters to their capitals (Latin and Cyrillic); other bytes unchanged.
const ByteMap& UpperCaseMap();
/// Windows-1251 letters to their small forms (Latin and Cyrillic); other bytes unchanged.
const ByteMap& LowerCaseMap();
/// Windows-1251 to code page 866; "?" where 866 has no equal.
const ByteMap& OemMap();
/// The map that applies `first`, then `then`.
ByteMap Compose(const ByteMap& first, const ByteMap& then);

/// Appends the Windows-1251 text of native UTF-8 bytes to `out`, each resulting byte passed
/// through `map`. A byte outside a well-formed UTF-8 sequence, a character that Windows-1251
/// lacks and a control character (U+0000..U+001F, U+007F) each become one "?", so every
/// character gives exactly one byte and no name can break a line.
void AppendText(std::string& out, std::string_view native, const ByteMap& map);

/// Appends native UTF-8 bytes to `out` as clean UTF-8: a well-formed character stays as it
/// is, but a letter that Windows-1251 has takes the case that `caseMap` (IdentityMap,
/// UpperCaseMap or LowerCaseMap) gives its Windows-1251 byte; a byte outside a well-formed
/// sequence and a control character (U+0000..U+001F, U+007F..U+009F) each become one "?".
/// The text never grows.
void AppendUtf8Text(std::string& out, std::string_view native, const ByteMap& caseMap);

/// What becomes of a byte or a character that a line can't show as it is.
enum class Unshowable {
  /// A C-style escape, as `ls -b` writes one: \n, \t, \r, \a, \b, \f, \v, and \ooo (octal)
  /// for each byte of the rest; a backslash becomes \\, so two different names never give
  /// the same text.
  Escape,
  /// Every byte as it is (a name for a program that reads NUL-ended lines).
  Keep,
  /// A control character stays; a byte outside a well-formed sequence becomes U+FFFD (the
  /// forms, which quote control characters in their own way).
  Replace,
};

/// Appends native UTF-8 bytes to `out` as UTF-8 as AppendUtf8Text does (the case of a letter
/// by `caseMap`), with control characters, C1 controls and stray bytes treated by `how`.
void AppendUtf8Name(std::string& out, std::string_view native, const ByteMap& caseMap,
                    Unshowable how);
/// Appends the Windows-1251 text of native UTF-8 bytes to `out` as AppendText does, each byte
/// passed through `map`, but a control character, a stray byte, a character that 1251 lacks,
/// one that `map` turns into "?" and a backslash are written as C-style escapes (see
/// Unshowable::Escape) of their native bytes.
void AppendEscapedText(std::string& out, std::string_view native, const ByteMap& map);
/// The Windows-1251 text of native UTF-8 bytes, by the rules of AppendText.
std::string NativeToText(std::string_view native);

/// The most characters of a name or path that a message shows.
inline constexpr std::size_t kLongestNameInMessage = 240;

/// A native name or path as a message may show it to a person, on a terminal or in a box:
/// UTF-8 by the rules of AppendUtf8Text, so that a control character or a stray byte, each
/// one "?", can neither move the cursor nor start a line of its own. A name longer than
/// kLongestNameInMessage characters keeps its start and its end with "…" between them, that
/// many characters in all.
std::string NameForMessage(std::string_view native);

/// The UTF-8 form of Windows-1251 text (for showing it to a person).
std::string TextToNative(std::string_view text);

std::string AnsiUpperCase(std::string_view text);
std::string AnsiLowerCase(std::string_view text);
/// Windows-1251 text in code page 866, character for character.
std::string ToOem(std::string_view text);

/// `text` with every byte passed through `map`.
std::string Translate(std::string_view text, const ByteMap& map);

}  // namespace kestrune
