#include "platform/code_page.h"

#include "platform/unicode.h"

#include <algorithm>
#include <cstdint>

namespace kestrune {
namespace {

// Unicode code points of bytes 0x80..0xFF; 0 where the code page has no character.
constexpr std::array<char16_t, 128> kCp1251High = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x0000, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  // B8
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,  // C0
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,  // C8
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,  // D0
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,  // D8
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,  // E0
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,  // E8
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,  // F0
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,  // F8
};

constexpr std::array<char16_t, 128> kCp866High = {
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,  // 80
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,  // 88
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,  // 90
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,  // 98
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,  // A0
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,  // E0
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,  // E8
    0x0401, 0x0451, 0x0404, 0x0454, 0x0407, 0x0457, 0x040E, 0x045E,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x2116, 0x00A4, 0x25A0, 0x00A0,  // F8
};

constexpr unsigned char kReplacement = '?';

// The byte of `codePoint` in a code page given by its upper half, or 0 when it has none.
constexpr unsigned char Encode(const std::array<char16_t, 128>& high, char32_t codePoint) {
  if (codePoint < 0x80) {
    return static_cast<unsigned char>(codePoint);
  }
  for (std::size_t i = 0; i < high.size(); ++i) {
    if (high[i] != 0 && high[i] == codePoint) {
      return static_cast<unsigned char>(0x80 + i);
    }
  }
  return 0;
}

constexpr char32_t Decode1251(unsigned char byte) {
  return byte < 0x80 ? byte : kCp1251High[byte - 0x80];
}

// Case pairs follow Unicode's simple case mapping, kept where both forms are in 1251:
// Latin A-Z, Cyrillic U+0410..U+042F with U+0430..U+044F, U+0400..U+040F with U+0450..U+045F
// and Ґ/ґ.
constexpr char32_t SimpleUpper(char32_t c) {
  if ((c >= U'a' && c <= U'z') || (c >= 0x0430 && c <= 0x044F)) return c - 0x20;
  if (c >= 0x0450 && c <= 0x045F) return c - 0x50;
  if (c == 0x0491) return 0x0490;
  return c;
}

constexpr char32_t SimpleLower(char32_t c) {
  if ((c >= U'A' && c <= U'Z') || (c >= 0x0410 && c <= 0x042F)) return c + 0x20;
  if (c >= 0x0400 && c <= 0x040F) return c + 0x50;
  if (c == 0x0490) return 0x0491;
  return c;
}

template <typename Convert>
constexpr ByteMap MakeMap(Convert convert) {
  ByteMap map{};
  for (int b = 0; b < 256; ++b) {
    map[b] = convert(static_cast<unsigned char>(b));
  }
  return map;
}

constexpr ByteMap kIdentity = MakeMap([](unsigned char b) { return b; });

constexpr ByteMap CaseMap(char32_t (*mapping)(char32_t)) {
  return MakeMap([mapping](unsigned char b) {
    const char32_t mapped = mapping(Decode1251(b));
    const unsigned char encoded = Encode(kCp1251High, mapped);
    return encoded != 0 ? encoded : b;
  });
}

constexpr ByteMap kUpper = CaseMap(SimpleUpper);
constexpr ByteMap kLower = CaseMap(SimpleLower);
constexpr ByteMap kOem = MakeMap([](unsigned char b) {
  if (b < 0x80) return b;
  const char32_t codePoint = Decode1251(b);
  const unsigned char encoded = codePoint != 0 ? Encode(kCp866High, codePoint) : 0;
  return encoded != 0 ? encoded : kReplacement;
});

// The 1251 bytes of U+0080..U+04FF (Latin-1 signs and Cyrillic), where nearly every
// character of a name falls; 0 where 1251 has none.
constexpr std::array<unsigned char, 0x500 - 0x80> kAnsiBelow0500 = [] {
  std::array<unsigned char, 0x500 - 0x80> table{};
  for (std::size_t i = 0; i < kCp1251High.size(); ++i) {
    if (kCp1251High[i] >= 0x80 && kCp1251High[i] < 0x500) {
      table[kCp1251High[i] - 0x80] = static_cast<unsigned char>(0x80 + i);
    }
  }
  return table;
}();

// The 1251 byte of a decoded character: "?" for controls and characters 1251 lacks.
unsigned char ToAnsi(char32_t codePoint) {
  if (codePoint < 0x20 || codePoint == 0x7F) return kReplacement;
  if (codePoint < 0x80) return static_cast<unsigned char>(codePoint);
  const unsigned char encoded =
      codePoint < 0x500 ? kAnsiBelow0500[codePoint - 0x80] : Encode(kCp1251High, codePoint);
  return encoded != 0 ? encoded : kReplacement;
}

}  // namespace

const ByteMap& IdentityMap() {
  return kIdentity;
}
const ByteMap& UpperCaseMap() {
  return kUpper;
}
const ByteMap& LowerCaseMap() {
  return kLower;
}
const ByteMap& OemMap() {
  return kOem;
}

ByteMap Compose(const ByteMap& first, const ByteMap& then) {
  return MakeMap([&](unsigned char b) { return then[first[b]]; });
}

void AppendText(std::string& out, std::string_view native, const ByteMap& map) {
  // Every character gives one byte, so the text is never longer than its native bytes: size
  // the output once and fill it in place instead of growing it byte by byte.
  const std::size_t start = out.size();
  out.resize(start + native.size());
  char* next = out.data() + start;
  std::size_t i = 0;
  while (i < native.size()) {
    auto byte = static_cast<unsigned char>(native[i]);
    // Printable ASCII, most of every name, stands for itself.
    while (byte >= 0x20 && byte < 0x7F) {
      *next++ = static_cast<char>(map[byte]);
      if (++i == native.size()) break;
      byte = static_cast<unsigned char>(native[i]);
    }
    if (i == native.size()) break;
    unsigned char ansi;
    if (byte < 0x80) {
      ansi = kReplacement;
      ++i;
    } else {
      char32_t codePoint = 0;
      const std::size_t length = DecodeUtf8(native.substr(i), codePoint);
      ansi = length != 0 ? ToAnsi(codePoint) : kReplacement;
      i += length != 0 ? length : 1;
    }
    *next++ = static_cast<char>(map[ansi]);
  }
  out.resize(static_cast<std::size_t>(next - out.data()));
}

// `codePoint` (U+00A0 and up) with the case that `caseMap` gives its Windows-1251 byte.
// Every letter with a case partner in 1251 lies below U+0500, and so does its partner.
char32_t ChangeCase(char32_t codePoint, const ByteMap& caseMap) {
  if (codePoint >= 0x500) return codePoint;
  const unsigned char ansi = kAnsiBelow0500[codePoint - 0x80];
  if (ansi == 0 || caseMap[ansi] == ansi) return codePoint;
  return Decode1251(caseMap[ansi]);
}

void AppendUtf8Text(std::string& out, std::string_view native, const ByteMap& caseMap) {
  // A case partner is as long in UTF-8 as its letter, and "?" is shorter than what it
  // replaces: size the output once and fill it in place.
  const std::size_t start = out.size();
  out.resize(start + native.size());
  char* next = out.data() + start;
  std::size_t i = 0;
  while (i < native.size()) {
    const auto byte = static_cast<unsigned char>(native[i]);
    if (byte < 0x80) {
      const bool control = byte < 0x20 || byte == 0x7F;
      *next++ = static_cast<char>(control ? kReplacement : caseMap[byte]);
      ++i;
      continue;
    }
    char32_t codePoint = 0;
    const std::size_t length = DecodeUtf8(native.substr(i), codePoint);
    if (length == 0 || codePoint < 0xA0) {  // a stray byte, or a C1 control
      *next++ = static_cast<char>(kReplacement);
      i += length != 0 ? length : 1;
      continue;
    }
    const char32_t changed = ChangeCase(codePoint, caseMap);
    // Every case pair of 1251 beyond ASCII is two bytes long in UTF-8, both letters.
    if (changed != codePoint && length == 2 && changed >= 0x80 && changed < 0x800) {
      *next++ = static_cast<char>(0xC0 | (changed >> 6));
      *next++ = static_cast<char>(0x80 | (changed & 0x3F));
    } else {
      next = std::copy_n(native.data() + i, length, next);
    }
    i += length;
  }
  out.resize(static_cast<std::size_t>(next - out.data()));
}

namespace {

// Appends the C-style escape of one byte.
void AppendEscape(std::string& out, unsigned char byte) {
  switch (byte) {
    case '\\':
      out += "\\\\";
      return;
    case '\n':
      out += "\\n";
      return;
    case '\t':
      out += "\\t";
      return;
    case '\r':
      out += "\\r";
      return;
    case '\a':
      out += "\\a";
      return;
    case '\b':
      out += "\\b";
      return;
    case '\f':
      out += "\\f";
      return;
    case '\v':
      out += "\\v";
      return;
    default:
      break;
  }
  const char octal[] = {'\\', static_cast<char>('0' + (byte >> 6)),
                        static_cast<char>('0' + ((byte >> 3) & 7)),
                        static_cast<char>('0' + (byte & 7))};
  out.append(octal, sizeof octal);
}

void AppendEscapes(std::string& out, std::string_view bytes) {
  for (const char c : bytes) AppendEscape(out, static_cast<unsigned char>(c));
}

}  // namespace

void AppendUtf8Name(std::string& out, std::string_view native, const ByteMap& caseMap,
                    Unshowable how) {
  std::size_t i = 0;
  while (i < native.size()) {
    const auto byte = static_cast<unsigned char>(native[i]);
    if (byte < 0x80) {
      const bool control = byte < 0x20 || byte == 0x7F;
      if (how == Unshowable::Escape && (control || byte == '\\')) {
        AppendEscape(out, byte);
      } else {
        out += static_cast<char>(control ? byte : caseMap[byte]);
      }
      ++i;
      continue;
    }
    char32_t codePoint = 0;
    const std::size_t length = DecodeUtf8(native.substr(i), codePoint);
    const std::string_view bytes = native.substr(i, length != 0 ? length : 1);
    i += bytes.size();
    if (length == 0 || codePoint < 0xA0) {  // a stray byte, or a C1 control
      if (how == Unshowable::Escape) {
        AppendEscapes(out, bytes);
      } else if (how == Unshowable::Keep || length != 0) {
        out += bytes;
      } else {
        out += "\xEF\xBF\xBD";
      }
      continue;
    }
    AppendUtf8(out, ChangeCase(codePoint, caseMap));
  }
}

void AppendEscapedText(std::string& out, std::string_view native, const ByteMap& map) {
  std::size_t i = 0;
  while (i < native.size()) {
    const auto byte = static_cast<unsigned char>(native[i]);
    char32_t codePoint = byte;
    std::size_t length = 1;
    if (byte >= 0x80) length = DecodeUtf8(native.substr(i), codePoint);
    const std::string_view bytes = native.substr(i, length != 0 ? length : 1);
    i += bytes.size();
    const unsigned char ansi = length != 0 ? ToAnsi(codePoint) : kReplacement;
    const bool lost = ansi == kReplacement || map[ansi] == kReplacement;
    if (codePoint == '\\' || (lost && codePoint != kReplacement)) {
      AppendEscapes(out, bytes);
    } else {
      out += static_cast<char>(map[ansi]);
    }
  }
}

std::string NativeToText(std::string_view native) {
  std::string text;
  text.reserve(native.size());
  AppendText(text, native, kIdentity);
  return text;
}

std::string NameForMessage(std::string_view native) {
  std::string text;
  text.reserve(native.size());
  AppendUtf8Text(text, native, kIdentity);
  // The start of a long path tells where it is, its end which entry: the middle gives way.
  constexpr std::size_t kHead = 80;
  constexpr std::size_t kTail = kLongestNameInMessage - kHead - 1;
  const auto isCharacterStart = [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  };
  const std::size_t characters =
      static_cast<std::size_t>(std::count_if(text.begin(), text.end(), isCharacterStart));
  if (characters <= kLongestNameInMessage) return text;
  // The byte offset at which character `index` starts.
  const auto offsetOf = [&](std::size_t index) {
    std::size_t seen = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (isCharacterStart(text[i]) && seen++ == index) return i;
    }
    return text.size();
  };
  return text.substr(0, offsetOf(kHead)) + "…" + text.substr(offsetOf(characters - kTail));
}

std::string TextToNative(std::string_view text) {
  std::string native;
  native.reserve(text.size() * 2);
  for (const char c : text) {
    char32_t codePoint = Decode1251(static_cast<unsigned char>(c));
    if (codePoint == 0 && c != '\0') codePoint = kReplacement;
    AppendUtf8(native, codePoint);
  }
  return native;
}

std::string Translate(std::string_view text, const ByteMap& map) {
  std::string result(text);
  std::transform(result.begin(), result.end(), result.begin(),
                 [&](char c) { return static_cast<char>(map[static_cast<unsigned char>(c)]); });
  return result;
}

std::string AnsiUpperCase(std::string_view text) {
  return Translate(text, kUpper);
}
std::string AnsiLowerCase(std::string_view text) {
  return Translate(text, kLower);
}
std::string ToOem(std::string_view text) {
  return Translate(text, kOem);
}

}  // namespace kestrune
