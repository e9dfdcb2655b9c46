#include "platform/code_page.h"

#include <gtest/gtest.h>

#include "platform/unicode.h"

namespace kestrune {
namespace {

struct Conversion {
  const char* native;  // UTF-8 bytes as the file system gives them
  const char* text;    // the Windows-1251 text
};

TEST(CodePageTest, NativeNamesBecomeOneByteForEveryCharacter) {
  const Conversion cases[] = {
      {"plain.txt", "plain.txt"},
      {"", ""},
      {"\xD0\x9F\xD0\xB0\xD0\xBF\xD0\xBA\xD0\xB0", "\xCF\xE0\xEF\xEA\xE0"},  // Папка
      {"\xD0\x81\xD1\x91", "\xA8\xB8"},                                      // Ёё
      {"\xD2\x90\xD2\x91\xD0\x86\xD1\x96", "\xA5\xB4\xB2\xB3"},              // ҐґІі
      {"\xE2\x84\x96 \xE2\x82\xAC", "\xB9 \x88"},                            // № €
      {"\xC2\xA0\xC2\xBB", "\xA0\xBB"},                                      // nbsp »
      {"caf\xC3\xA9", "caf?"},             // é is not in Windows-1251
      {"\xE4\xB8\xAD\xE6\x96\x87", "??"},  // two CJK characters: two "?"
      {"\xF0\x9F\x98\x80!", "?!"},         // a 4-byte character: one "?"
      {"a\nb\rc\td", "a?b?c?d"},           // control characters
      {"\x01\x1F\x7F", "???"},
      {"\xC2\x85", "?"},  // a C1 control (U+0085)
      {"\xFF", "?"},      // bytes that never start UTF-8
      {"\xD0", "?"},      // a sequence cut short
      {"\xD0x", "?x"},
      {"\xE2\x82", "??"},            // every stray byte becomes one "?"
      {"\xC0\xAF", "??"},            // an overlong "/"
      {"\xE0\x80\xAF", "???"},       // an overlong 3-byte form
      {"\xED\xA0\x80", "???"},       // a surrogate
      {"\xF4\x90\x80\x80", "????"},  // beyond U+10FFFF
      {"\x80\xBF", "??"},            // lone continuation bytes
  };
  for (const Conversion& c : cases) {
    EXPECT_EQ(NativeToText(c.native), c.text) << testing::PrintToString(std::string(c.native));
  }
}

TEST(CodePageTest, Utf8TextKeepsWellFormedCharactersAndChangesOnlyTheCaseOf1251Letters) {
  struct Case {
    const char* native;
    const ByteMap& caseMap;
    const char* text;
  };
  const Case cases[] = {
      {"plain.txt", IdentityMap(), "plain.txt"},
      {"Папка Ёё", IdentityMap(), "Папка Ёё"},
      {"日本 😀 café ß", IdentityMap(), "日本 😀 café ß"},  // what 1251 lacks stays too
      {"\xC2\xA0nbsp", IdentityMap(), "\xC2\xA0nbsp"},    // U+00A0 is no control
      {"a\nb\rc\td\x7F", IdentityMap(), "a?b?c?d?"},      // C0 controls and DEL
      {"\xC2\x85\xC2\x9F", IdentityMap(), "??"},          // C1 controls, one "?" each
      {"\xFF\xD0x\xE2\x82", IdentityMap(), "??x??"},      // one "?" per stray byte
      {"\xC0\xAF\xED\xA0\x80", IdentityMap(), "?????"},   // overlong form, surrogate
      // Latin and Cyrillic letters, Ё, Ґ and Ў change; é, ß, ñ and µ, whose partners are
      // not in 1251 (or which have none there), stay.
      {"ёлка Tree ґ ў é ß ñ µ 日本", UpperCaseMap(), "ЁЛКА TREE Ґ Ў é ß ñ µ 日本"},
      {"ЁЛКА TREE Ґ Ў É Ñ 日本", LowerCaseMap(), "ёлка tree ґ ў É Ñ 日本"},
      {"Ё\tё\xFF", UpperCaseMap(), "Ё?Ё?"},
  };
  for (const Case& c : cases) {
    std::string text = "kept:";
    AppendUtf8Text(text, c.native, c.caseMap);
    EXPECT_EQ(text, std::string("kept:") + c.text) << testing::PrintToString(std::string(c.native));
  }
}

// A long path in a message keeps its first 80 characters and its end, "…" between them, 240
// characters in all; characters of several bytes are never cut.
TEST(CodePageTest, NameForMessageShortensLongPathsInTheMiddle) {
  struct Case {
    std::string native;
    std::string shown;
  };
  const auto repeated = [](const std::string& piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += piece;
    return text;
  };
  const std::string ascii240(240, 'a');
  const std::string cyrillic = "/папка" + std::string(1000, 'x') + "/ёлка" + repeated("я", 200);
  const Case cases[] = {
      {"/tmp/short", "/tmp/short"},
      {ascii240, ascii240},  // at the limit: whole
      {std::string(80, 'h') + std::string(200, 'm') + std::string(159, 't'),
       std::string(80, 'h') + "…" + std::string(159, 't')},
      {cyrillic, "/папка" + std::string(74, 'x') + "…" + repeated("я", 159)},
      {std::string(300, '\n'), std::string(80, '?') + "…" + std::string(159, '?')},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NameForMessage(c.native), c.shown) << c.native.size() << " bytes";
  }
  // 117 KB of path, as deep as a current folder may lie.
  EXPECT_EQ(NameForMessage(std::string(120'000, 'd')).size(), 239u + std::string("…").size());
}

TEST(CodePageTest, TextToNativeReversesTheConversion) {
  std::string every;
  for (int b = 0x20; b < 0x100; ++b) {
    if (b != 0x7F && b != 0x98) every.push_back(static_cast<char>(b));  // 0x98 is unassigned
  }
  EXPECT_EQ(NativeToText(TextToNative(every)), every);
}

TEST(CodePageTest, CaseMappingCoversLatinAndEveryCyrillicPair) {
  std::string capitals;
  std::string smalls;
  for (char c = 'A'; c <= 'Z'; ++c) capitals.push_back(c);
  for (char c = 'a'; c <= 'z'; ++c) smalls.push_back(c);
  for (int b = 0xC0; b <= 0xDF; ++b) {
    capitals.push_back(static_cast<char>(b));
    smalls.push_back(static_cast<char>(b + 0x20));
  }
  // Ё Ђ Ѓ Љ Њ Ќ Ћ Џ Ў Ј Ґ Є Ї І Ѕ and their small forms.
  capitals += "\xA8\x80\x81\x8A\x8C\x8D\x8E\x8F\xA1\xA3\xA5\xAA\xAF\xB2\xBD";
  smalls += "\xB8\x90\x83\x9A\x9C\x9D\x9E\x9F\xA2\xBC\xB4\xBA\xBF\xB3\xBE";

  EXPECT_EQ(AnsiUpperCase(smalls), capitals);
  EXPECT_EQ(AnsiLowerCase(capitals), smalls);
  EXPECT_EQ(AnsiUpperCase(capitals), capitals);
  EXPECT_EQ(AnsiLowerCase(smalls), smalls);

  // Everything else stays: digits, signs, µ (whose capital is not in 1251), «», №.
  const std::string others = "0123456789 !?/._-\xB5\xAB\xBB\xB9\xA0\x88\x96";
  EXPECT_EQ(AnsiUpperCase(others), others);
  EXPECT_EQ(AnsiLowerCase(others), others);
}

TEST(CodePageTest, ToOemKeepsTheLengthAndMapsTo866) {
  const Conversion cases[] = {
      {"ASCII /|`- 09", "ASCII /|`- 09"},
      {"\xC0\xDF\xE0\xEF\xF0\xFF", "\x80\x9F\xA0\xAF\xE0\xEF"},  // А Я а п р я
      {"\xA8\xB8\xAA\xBA\xAF\xBF\xA1\xA2", "\xF0\xF1\xF2\xF3\xF4\xF5\xF6\xF7"},  // Ё ё Є є Ї ї Ў ў
      {"\xB0\xB7\xB9\xA4\xA0", "\xF8\xFA\xFC\xFD\xFF"},  // ° · № ¤ nbsp
      {"\xB2\xB3\xA5\xB4", "????"},                      // І і Ґ ґ: not in 866
      {"\x80\x88\xAB\x98", "????"},                      // Ђ € « and the unassigned byte
  };
  for (const Conversion& c : cases) {
    EXPECT_EQ(ToOem(c.native), c.text) << testing::PrintToString(std::string(c.native));
  }
}

// Names on Windows are UTF-16: they reach the engine as UTF-8, and folders are opened by
// the UTF-16 form of that.
TEST(CodePageTest, Utf16NamesBecomeUtf8AndBack) {
  struct Case {
    std::u16string utf16;
    const char* native;
    bool lossy;
  };
  const Case cases[] = {
      {u"plain", "plain", false},
      {u"\u041F\u0430\u043F\u043A\u0430", "\xD0\x9F\xD0\xB0\xD0\xBF\xD0\xBA\xD0\xB0", false},
      {u"\U0001F600!", "\xF0\x9F\x98\x80!", false},                   // a surrogate pair
      {std::u16string(u"a") + char16_t(0xD83D) + u"b", "a?b", true},  // a lone high surrogate
      {std::u16string(1, char16_t(0xDE00)), "?", true},               // a lone low surrogate
      {std::u16string(u"x") + char16_t(0xD83D), "x?", true},          // cut off at the end
  };
  for (const Case& c : cases) {
    bool lossy = false;
    EXPECT_EQ(Utf16ToNative(c.utf16, &lossy), c.native);
    EXPECT_EQ(lossy, c.lossy) << c.native;
    if (!c.lossy) {
      EXPECT_EQ(NativeToUtf16(c.native), c.utf16) << c.native;
    }
  }
  // A byte that is not UTF-8 becomes the replacement character.
  EXPECT_EQ(NativeToUtf16("a\xFF\xD0"), u"a\uFFFD\uFFFD");
}

TEST(CodePageTest, UnshowableBytesAreEscapedKeptOrReplaced) {
  struct Case {
    std::string native;
    const char* escaped;   // Unshowable::Escape, UTF-8
    const char* replaced;  // Unshowable::Replace
    const char* in1251;    // AppendEscapedText, Windows-1251
  };
  const Case cases[] = {
      {"plain", "plain", "plain", "plain"},
      {"a\\b", "a\\\\b", "a\\b", "a\\\\b"},                            // a backslash doubles
      {"a\nb\tc\rd", "a\\nb\\tc\\rd", "a\nb\tc\rd", "a\\nb\\tc\\rd"},  // named escapes
      {"a\x01z\x7F", "a\\001z\\177", "a\x01z\x7F", "a\\001z\\177"},    // other controls
      {"a\xFFz", "a\\377z", "a\xEF\xBF\xBDz", "a\\377z"},              // a stray byte
      {"\xC3\xA9", "\xC3\xA9", "\xC3\xA9", "\\303\\251"},              // "é": not in 1251
      {"\xD0\x96", "\xD0\x96", "\xD0\x96", "\xC6"},                    // "Ж": in 1251
      {"a?b", "a?b", "a?b", "a?b"},                                    // a question mark stays
      {"\xC2\x85", "\\302\\205", "\xC2\x85", "\\302\\205"},            // a C1 control
  };
  for (const Case& c : cases) {
    std::string escaped;
    AppendUtf8Name(escaped, c.native, IdentityMap(), Unshowable::Escape);
    EXPECT_EQ(escaped, c.escaped) << c.native;
    std::string replaced;
    AppendUtf8Name(replaced, c.native, IdentityMap(), Unshowable::Replace);
    EXPECT_EQ(replaced, c.replaced) << c.native;
    std::string kept;
    AppendUtf8Name(kept, c.native, IdentityMap(), Unshowable::Keep);
    EXPECT_EQ(kept, c.native);
    std::string text;
    AppendEscapedText(text, c.native, IdentityMap());
    EXPECT_EQ(text, c.in1251) << c.native;
  }
  // A character that the map turns into "?" (1251's "‚" has no place in 866) is escaped too,
  // and case changes leave the escapes alone.
  std::string oem;
  AppendEscapedText(oem, "\xE2\x80\x9A\xD0\xB6\n", Compose(UpperCaseMap(), OemMap()));
  EXPECT_EQ(oem, "\\342\\200\\232\x86\\n");
  std::string upper;
  AppendUtf8Name(upper, "\xD0\xB6\n", UpperCaseMap(), Unshowable::Escape);
  EXPECT_EQ(upper, "\xD0\x96\\n");
}

}  // namespace
}  // namespace kestrune
