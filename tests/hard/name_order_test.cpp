// Name order: the entries of every folder as `ls` orders them in the user's locale, in both
// views, to the depth limit, read ahead or not; an abort keeps its rule.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>

#include "hard_support.h"

namespace kestrune::test {
namespace {

// Made in the order of the C locale, which a file system's own order rarely keeps.
void MakeFixture(const TempDir& dir) {
  for (const char* file : {"Banana", "apple", "Ёж", "Акула", "Ель", "банан", "ель"}) {
    dir.MakeFile(std::string("top/") + file);
  }
  dir.MakeFile("top/Яма/x");
  dir.MakeFile("top/ёлка/b");
  dir.MakeFile("top/ёлка/a");
}

// The locale "ru_RU.UTF-8", made in `folder` (for LOCPATH) from the system's sources.
bool MakeRussianLocale(const std::string& folder) {
  const std::string command =
      "localedef -i ru_RU -f UTF-8 '" + folder + "/ru_RU.UTF-8' >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

struct Case {
  const char* what;
  const char* locale;
  std::vector<std::string> arguments;
  std::vector<std::string> lines;  // after the header "top/", each ending in LF
};

const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      // Byte order: capitals before small letters, Ё before А.
      {"C, tree",
       "C",
       {},
       {"|--->Banana", "|--->apple", "|--->Ёж", "|--->Акула", "|--->Ель", "|---Яма", "|   `--->x",
        "|--->банан", "|--->ель", "`---ёлка", "    |--->a", "    `--->b"}},
      // Letters as a Russian reader sorts them: Ё beside Е, case after the letter.
      {"Russian, tree",
       "ru_RU.UTF-8",
       {},
       {"|--->apple", "|--->Banana", "|--->Акула", "|--->банан", "|--->Ёж", "|---ёлка",
        "|   |--->a", "|   `--->b", "|--->ель", "|--->Ель", "`---Яма", "    `--->x"}},
      {"Russian, flat, depth 1",
       "ru_RU.UTF-8",
       {"--flat"},
       {"top/apple", "top/Banana", "top/Акула", "top/банан", "top/Ёж", "top/ёлка", "top/ель",
        "top/Ель", "top/Яма"}},
  };
  return cases;
}

std::string LfLines(const std::vector<std::string>& lines, const std::string& header = "top/") {
  std::string text = header + "\n";
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

TEST(NameOrderTest, EntriesComeInTheLocalesOrder) {
  TempDir dir;
  MakeFixture(dir);
  const std::string locales = dir.MakeDir("locales");
  ASSERT_TRUE(MakeRussianLocale(locales)) << "localedef could not make ru_RU.UTF-8";
  for (const Case& c : Cases()) {
    for (const bool ahead : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (ahead ? ", read ahead" : ""));
      std::vector<std::string> arguments = {"--sort=name", "--utf8", "--lf", "-o", "result.txt"};
      if (!ahead) arguments.insert(arguments.begin(), {"-j", "1"});
      arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
      arguments.push_back("top");
      if (c.arguments.size() == 1) arguments.push_back("1");
      const CliRun cli = RunCliChild(arguments, dir.Path(), [&] {
        return setenv("LOCPATH", locales.c_str(), 1) == 0 && setenv("LC_ALL", c.locale, 1) == 0;
      });
      EXPECT_EQ(cli.ExitStatus, 0) << cli.Err;
      EXPECT_EQ(ReadFile(dir / "result.txt"), LfLines(c.lines));
    }
  }
}

// What `command` writes on standard output.
std::string Output(const std::string& command) {
  std::string text;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char block[4096];
    for (std::size_t n; (n = std::fread(block, 1, sizeof block, pipe)) > 0;) text.append(block, n);
    pclose(pipe);
  }
  return text;
}

// Names on which collation keys and comparisons part ways (a combining mark before a
// letter), letters with and without marks, precomposed and decomposed, case, digits and
// punctuation.
TEST(NameOrderTest, OrderIsThatOfLs) {
  TempDir dir;
  for (const char* name :
       {"A",       "a",     "\xcc\x81-a", "\xcc\x88",  "B",        "b",         "_x",
        ".hidden", "-dash", "10",         "9",         "a b",      "a-b",       "a_b",
        "ab",      "AB",    "\xc3\xa4",   "a\xcc\x88", "\xc3\xa9", "e\xcc\x81", "e",
        "E",       "z",     "Ё",          "ё",         "Е",        "е",         "ель",
        "Ель",     "ёж",    "Ёж",         "日本",      "ß",        "ss"}) {
    dir.MakeFile(std::string("names/") + name);
  }
  const std::string locales = dir.MakeDir("locales");
  ASSERT_TRUE(MakeRussianLocale(locales)) << "localedef could not make ru_RU.UTF-8";
  for (const char* locale : {"C", "C.UTF-8", "ru_RU.UTF-8"}) {
    SCOPED_TRACE(locale);
    const std::string environment =
        "LOCPATH='" + locales + "' LC_ALL=" + locale + " LANG= LANGUAGE= ";
    const std::string ls =
        Output(environment + "ls -A -1 --quoting-style=literal '" + dir / "names" + "'");
    const CliRun cli = RunCliChild(
        {"--sort=name", "--utf8", "--lf", "--flat", "--files-only", "-o", "result.txt", "names"},
        dir.Path(), [&] {
          return setenv("LOCPATH", locales.c_str(), 1) == 0 && setenv("LC_ALL", locale, 1) == 0;
        });
    ASSERT_EQ(cli.ExitStatus, 0) << cli.Err;
    std::string listing = ReadFile(dir / "result.txt");
    for (std::size_t at = 0; (at = listing.find("names/", at)) != std::string::npos;) {
      listing.erase(at, 6);
    }
    EXPECT_EQ(listing, ls);
  }
}

// An abort at the line of "Яма" (the sixth): its folder and every later one stay closed,
// the remaining entries of the start folder are still listed.
TEST(NameOrderTest, AbortStopsTheDescentInNameOrder) {
  TempDir dir;
  MakeFixture(dir);
  for (const Reading& reading : Readings()) {
    SCOPED_TRACE(reading.What);
    const std::string failures = RunInChild(
        [] { return std::setlocale(LC_COLLATE, "C") != nullptr; },
        [&](ChildChecks& check) {
          RecordingHost host;
          ListingRun run(host, 128);
          run.SetJobs(reading.Jobs, reading.Budget);
          host.OnDispatch = [&](int n) {
            if (n == 6) run.ButtonAbortClick();
          };
          ControlValues controls = DefaultControls(dir / "top", dir / "result.txt");
          controls.Sort.Key = SortKey::Name;
          controls.LfLineEnds = true;
          controls.Encoding = TextEncoding::Utf8;
          check.True(run.ButtonStartClick(controls) == RunOutcome::Aborted, "not aborted");
          check.Equal(ReadFile(dir / "result.txt"),
                      LfLines({"|--->Banana", "|--->apple", "|--->Ёж", "|--->Акула", "|--->Ель",
                               "|---Яма", "|--->банан", "|--->ель", "`---ёлка"},
                              dir / "top/"),
                      "listing");
        });
    EXPECT_EQ(failures, "");
  }
}

}  // namespace
}  // namespace kestrune::test
