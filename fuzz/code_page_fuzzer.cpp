// Native bytes to 8-bit text, case maps and the DOS code page:
// - conversion gives one byte per character (a well-formed UTF-8 sequence, or a byte that
//   belongs to none), never a control byte, and a byte other than "?" that stands for the
//   very character it came from;
// - case maps keep the length, change no byte but letters, and are idempotent;
// - ToOem keeps the length and every ASCII byte;
// - a composed map is the maps one after the other;
// - UTF-8 text is well-formed, without a control character, each character the one it came
//   from or "?" for a stray byte or a control; its case maps agree with the 8-bit ones.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/code_page.h"

namespace kestrune {
namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

bool In(unsigned char byte, unsigned char low, unsigned char high) {
  return byte >= low && byte <= high;
}

// Length of the well-formed UTF-8 sequence that starts `s` (the table of well-formed byte
// sequences in the Unicode standard); 0 when there is none.
std::size_t SequenceLength(std::string_view s) {
  const auto at = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const auto tail = [&](std::size_t from, std::size_t count) {
    for (std::size_t i = from; i < from + count; ++i) {
      if (i >= s.size() || !In(at(i), 0x80, 0xBF)) return false;
    }
    return true;
  };
  const unsigned char b0 = at(0);
  if (b0 < 0x80) return 1;
  if (s.size() < 2) return 0;
  const unsigned char b1 = at(1);
  if (In(b0, 0xC2, 0xDF)) return tail(1, 1) ? 2 : 0;
  if (b0 == 0xE0) return In(b1, 0xA0, 0xBF) && tail(2, 1) ? 3 : 0;
  if (In(b0, 0xE1, 0xEC) || In(b0, 0xEE, 0xEF)) return tail(1, 2) ? 3 : 0;
  if (b0 == 0xED) return In(b1, 0x80, 0x9F) && tail(2, 1) ? 3 : 0;
  if (b0 == 0xF0) return In(b1, 0x90, 0xBF) && tail(2, 2) ? 4 : 0;
  if (In(b0, 0xF1, 0xF3)) return tail(1, 3) ? 4 : 0;
  if (b0 == 0xF4) return In(b1, 0x80, 0x8F) && tail(2, 2) ? 4 : 0;
  return 0;
}

bool IsControl(unsigned char byte) {
  return byte < 0x20 || byte == 0x7F;
}

void CheckConversion(std::string_view native) {
  const std::string text = NativeToText(native);
  std::size_t at = 0;
  std::size_t out = 0;
  while (at < native.size()) {
    const std::size_t length = SequenceLength(native.substr(at));
    const std::string_view character = native.substr(at, length == 0 ? 1 : length);
    Require(out < text.size());
    const auto byte = static_cast<unsigned char>(text[out]);
    Require(!IsControl(byte));
    if (length == 0 || (length == 1 && IsControl(static_cast<unsigned char>(character[0])))) {
      Require(byte == '?');
    } else if (byte != '?') {
      Require(TextToNative(text.substr(out, 1)) == character);
    }
    at += character.size();
    ++out;
  }
  Require(out == text.size());

  std::string upper;
  AppendText(upper, native, UpperCaseMap());
  Require(upper == AnsiUpperCase(text));
}

std::string Utf8(std::string_view native, const ByteMap& caseMap) {
  std::string text;
  AppendUtf8Text(text, native, caseMap);
  return text;
}

// A control character of one or two bytes: C0, DEL, or C1 (U+0080..U+009F).
bool IsControlCharacter(std::string_view character) {
  const auto first = static_cast<unsigned char>(character[0]);
  if (character.size() == 1) return IsControl(first);
  return character.size() == 2 && first == 0xC2 && static_cast<unsigned char>(character[1]) < 0xA0;
}

void CheckUtf8(std::string_view native) {
  const std::string plain = Utf8(native, IdentityMap());
  std::size_t at = 0;
  std::size_t out = 0;
  while (at < native.size()) {
    const std::size_t length = SequenceLength(native.substr(at));
    const std::string_view character = native.substr(at, length == 0 ? 1 : length);
    Require(out < plain.size());
    const std::size_t shownLength = SequenceLength(std::string_view(plain).substr(out));
    Require(shownLength != 0);
    const std::string_view shown = std::string_view(plain).substr(out, shownLength);
    Require(!IsControlCharacter(shown));
    if (length == 0 || IsControlCharacter(character)) {
      Require(shown == "?");
    } else {
      Require(shown == character);
    }
    at += character.size();
    out += shownLength;
  }
  Require(out == plain.size());

  // Case maps keep the length, are idempotent, and agree with the Windows-1251 ones.
  const std::string upper = Utf8(native, UpperCaseMap());
  const std::string lower = Utf8(native, LowerCaseMap());
  Require(upper.size() == plain.size() && lower.size() == plain.size());
  Require(Utf8(upper, UpperCaseMap()) == upper && Utf8(lower, LowerCaseMap()) == lower);
  Require(Utf8(upper, LowerCaseMap()) == lower && Utf8(lower, UpperCaseMap()) == upper);
  Require(NativeToText(upper) == AnsiUpperCase(NativeToText(native)));
  Require(NativeToText(lower) == AnsiLowerCase(NativeToText(native)));
}

bool IsAsciiLetter(unsigned char byte) {
  return In(byte, 'A', 'Z') || In(byte, 'a', 'z');
}

void CheckMaps(std::string_view text) {
  const std::string upper = AnsiUpperCase(text);
  const std::string lower = AnsiLowerCase(text);
  const std::string oem = ToOem(text);
  Require(upper.size() == text.size() && lower.size() == text.size());
  Require(oem.size() == text.size());
  Require(AnsiUpperCase(upper) == upper && AnsiLowerCase(lower) == lower);
  Require(AnsiUpperCase(lower) == upper && AnsiLowerCase(upper) == lower);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
      Require(static_cast<unsigned char>(oem[i]) == byte);
      if (!IsAsciiLetter(byte)) Require(upper[i] == text[i] && lower[i] == text[i]);
    } else {
      Require(static_cast<unsigned char>(oem[i]) >= 0x80 || oem[i] == '?');
    }
  }
  Require(Translate(text, Compose(UpperCaseMap(), OemMap())) == ToOem(upper));
  Require(Translate(text, Compose(LowerCaseMap(), IdentityMap())) == lower);
}

}  // namespace
}  // namespace kestrune

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  kestrune::CheckConversion(bytes);
  kestrune::CheckMaps(bytes);
  kestrune::CheckUtf8(bytes);
  return 0;
}
