// Patterns of names and paths, and git's exclude files read from their text.
#include "listing/glob.h"

#include <gtest/gtest.h>

#include "listing/ignore_file.h"

namespace kestrune {
namespace {

TEST(GlobTest, MatchesAsTheShellAndGitDo) {
  struct Case {
    const char* pattern;
    const char* text;
    bool matches;
  };
  const Case cases[] = {
      {"*.c", "main.c", true},
      {"*.c", "main.cc", false},
      {"*.c", "src/main.c", false},  // "*" stops at "/"
      {"m?in.*", "main.o", true},
      {"[a-c]x", "bx", true},
      {"[!a-c]x", "bx", false},
      {"[^a-c]x", "dx", true},
      {"[]]", "]", true},
      {"[[:digit:]]*", "7z", true},
      {"\\*", "*", true},
      {"\\*", "a", false},
      {"src/**/*.c", "src/main.c", true},  // "**/" stands for no folder too
      {"src/**/*.c", "src/a/b/main.c", true},
      {"**/gen", "gen", true},
      {"**/gen", "a/b/gen", true},
      {"build/**", "build/a/b", true},
      {"build/**", "build", false},
      {"a**b", "axxb", true},  // "**" inside a name is "*"
      {"a**b", "a/b", false},
      {"?", "ж", true},  // one character, not one byte
      {"[а-я]", "ё", false},
      {"Ж*", "жук", false},
  };
  for (const Case& c : cases) {
    const std::optional<Glob> glob = Glob::Parse(c.pattern);
    ASSERT_TRUE(glob) << c.pattern;
    EXPECT_EQ(glob->Matches(c.text), c.matches) << c.pattern << " " << c.text;
  }
  const std::optional<Glob> caseless = Glob::Parse("Ж*.TXT", {.IgnoreCase = true});
  EXPECT_TRUE(caseless->Matches("жук.txt"));
  EXPECT_FALSE(Glob::Parse("?", {.Characters = false})->Matches("ж"));  // git: a byte
  for (const char* malformed : {"[abc", "a\\", "[!"}) EXPECT_FALSE(Glob::Parse(malformed));
}

TEST(GlobTest, IgnoreFileLinesAsGitReadsThem) {
  const std::vector<IgnorePattern> patterns = ParseIgnoreFile(
      "\xEF\xBB\xBF# comment\r\n"
      "\n"
      "*.o  \n"     // trailing spaces go
      "space\\ \n"  // but for an escaped one
      "\\#hash\n"   // "\#": a name that begins with "#"
      "\\!bang\n"
      "logs/\n"     // folders only, at any depth
      "/top.txt\n"  // anchored
      "doc/*.md\n"  // anchored by its "/"
      "!keep.o\n"
      "[abc\n",  // malformed: matches nothing
      false);
  struct Case {
    const char* path;
    bool folder;
    IgnoreVerdict verdict;
  };
  const Case cases[] = {
      {"a/x.o", false, IgnoreVerdict::Ignored},    {"a/keep.o", false, IgnoreVerdict::Kept},
      {"space ", false, IgnoreVerdict::Ignored},   {"space", false, IgnoreVerdict::None},
      {"#hash", false, IgnoreVerdict::Ignored},    {"!bang", false, IgnoreVerdict::Ignored},
      {"a/logs", true, IgnoreVerdict::Ignored},    {"a/logs", false, IgnoreVerdict::None},
      {"top.txt", false, IgnoreVerdict::Ignored},  {"a/top.txt", false, IgnoreVerdict::None},
      {"doc/a.md", false, IgnoreVerdict::Ignored}, {"a/doc/a.md", false, IgnoreVerdict::None},
      {"[abc", false, IgnoreVerdict::None},
  };
  for (const Case& c : cases) {
    const std::string_view path = c.path;
    const std::string_view name = path.substr(path.rfind('/') + 1);
    EXPECT_EQ(Judge(patterns, path, name, c.folder), c.verdict) << c.path;
  }
}

TEST(GlobTest, ExcludesFileOfAGitConfiguration) {
  EXPECT_EQ(ExcludesFileSetting("[core]\n\texcludesfile = ~/my ignore  # note\n", "/home/u"),
            "/home/u/my ignore");
  EXPECT_EQ(ExcludesFileSetting(
                "[Core]\nExcludesFile = \"/a b\\\\c\" ; x\n[user]\nexcludesFile=x\n", "/h"),
            "/a b\\c");
  EXPECT_EQ(ExcludesFileSetting("[core]\nexcludesFile = /one\n[core]\nexcludesFile = /two\n", ""),
            "/two");
  EXPECT_EQ(ExcludesFileSetting("[user]\nname = x\n", "/h"), "");
}

}  // namespace
}  // namespace kestrune
