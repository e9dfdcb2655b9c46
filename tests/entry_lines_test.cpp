// What a line tells of its entry (sizes, dates, marks, the report) and the orders of a
// folder's entries, through the real kestrune-cli; and the texts of the details themselves.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "listing/entry_details.h"
#include "listing/name_order.h"
#include "platform/code_page.h"
#include "test_support.h"

namespace kestrune {
namespace {

using test::RunCli;
using test::TempDir;

// Mid-June of 2026 at noon UTC: the same day and year in every time zone.
constexpr std::int64_t kJune2026 = 1781524800;
// The fixture's five file times lie at whole days from kJune2026 (-3, -1, 0, +1 and +2), no two
// alike, so the mtime orders never depend on how a tie is broken.
constexpr std::int64_t kDay = 86400;

// `text` with "/" for the system's separator, so that one table serves both systems (no
// name here holds a "\\").
std::string Slashed(std::string text) {
  std::replace(text.begin(), text.end(), '\\', '/');
  return text;
}

// The last line gets its "\n" too, so comparing with the whole output also checks that the listing
// ends its final line. An empty list gives an empty text.
std::string LfLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// top/big (3,500,000 bytes, the oldest), top/a/f1 (5,000), top/a/b/ (empty), top/x.txt (10,
// the newest), top/file2 and top/file10 (1 and 2 bytes).
class EntryLinesTest : public testing::Test {
 protected:
  // GoogleTest builds the fixture anew for each TEST_F, so the tests don't share a tree. ASSERT_*
  // can't be used in a constructor, as it returns; a file that can't be dated is recorded by
  // EXPECT_TRUE and the setup goes on.
  EntryLinesTest() {
    const struct {
      const char* Name;
      std::size_t Size;
      std::int64_t Modified;
    } files[] = {{"top/big", 3'500'000, kJune2026 - 3 * kDay},
                 {"top/a/f1", 5000, kJune2026},
                 {"top/x.txt", 10, kJune2026 + 2 * kDay},
                 {"top/file2", 1, kJune2026 - kDay},
                 {"top/file10", 2, kJune2026 + kDay}};
    m_dir.MakeDir("top/a/b");
    for (const auto& file : files) {
      // The inner call makes the file and hands its path on, so the time is set after the content
      // is written. Writing to the file later would move its time to the present.
      EXPECT_TRUE(
          test::SetModified(m_dir.MakeFile(file.Name, std::string(file.Size, 'x')), file.Modified));
    }
  }

  // The listing of "top" with `arguments`, UTF-8 with LF ends, on standard output.
  std::string List(std::vector<std::string> arguments) {
    // The shared options go in front of the caller's and the folder comes last. Any text on
    // standard error or a status other than 0 fails the calling test, so this helper suits only
    // runs that should succeed.
    arguments.insert(arguments.begin(), {"-o", "-", "--utf8", "--lf"});
    arguments.push_back("top");
    const test::ProgramResult result = RunCli(arguments, m_dir.Path());
    EXPECT_EQ(result.Err, "");
    EXPECT_EQ(result.ExitStatus, 0);
    return Slashed(result.Out);
  }

  TempDir m_dir;
};

TEST_F(EntryLinesTest, DetailsStandInBracketsBeforeTheName) {
  struct Case {
    std::vector<std::string> Arguments;
    std::vector<std::string> Lines;
  };
  // Human sizes count in 1024s and SI sizes in 1000s: 5000 / 1024 = 4.88 gives "4.9K", while 5000
  // / 1000 gives "5.0k". In the --du rows "a" totals 5000 through f1, but 0 once --no-files or the
  // depth limit keeps f1 out of the listing. The row with depth 1 then reports 3,500,000 + 10 + 1
  // + 2 = 3,500,013 bytes, written "3.5M".
  const Case cases[] = {
      {{"--flat", "--files-only", "--sort=name", "-s", "-D", "--timefmt=%Y-%m"},
       {"[       5000 2026-06]  top/a/f1", "[    3500000 2026-06]  top/big",
        "[          2 2026-06]  top/file10", "[          1 2026-06]  top/file2",
        "[         10 2026-06]  top/x.txt"}},
      {{"--flat", "--files-only", "--sort=name", "--human"},
       {"[4.9K]  top/a/f1", "[3.3M]  top/big", "[   2]  top/file10", "[   1]  top/file2",
        "[  10]  top/x.txt"}},
      {{"--flat", "--files-only", "--sort=name", "--si"},
       {"[5.0k]  top/a/f1", "[3.5M]  top/big", "[   2]  top/file10", "[   1]  top/file2",
        "[  10]  top/x.txt"}},
      // A folder's total is what is listed below it, at any depth.
      {{"--du", "--sort=name", "--prefix="},
       {"top/", "|---[           5000]  a", "|   |---[              0]  b",
        "|   `---[           5000]  f1", "|---[        3500000]  big",
        "|---[              2]  file10", "|---[              1]  file2",
        "`---[             10]  x.txt"}},
      {{"--du", "--human", "--sort=name", "--no-files"},
       {"top/", "`---[   0]  a", "    `---[   0]  b"}},
      // Within the depth limit: b's folder and a's file are not listed below it.
      {{"--du", "--si", "--sort=name", "--prefix=", "--report", "top", "1"},
       {"top/", "|---[   0]  a", "|---[3.5M]  big", "|---[   2]  file10", "|---[   1]  file2",
        "`---[  10]  x.txt", "1 folder, 4 files, 3.5M"}},
      {{"-F", "--sort=name", "--no-files", "--flat"}, {"top/", "top/a/", "top/a/b/"}},
      {{"--report", "--sort=name", "--no-files", "--flat"},
       {"top/", "top/a", "top/a/b", "2 folders, 0 files"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments = c.Arguments;
    std::string start;
    // A row may end with "top" and a depth limit. Both are taken off here and put back after the
    // folder below, so that "top" is not passed twice: {"--report", "top", "1"} leaves "--report"
    // and start "1". Rows without that pair keep all their arguments. The size check keeps the
    // index from wrapping below zero.
    if (arguments.size() >= 2 && arguments[arguments.size() - 2] == "top") {
      start = arguments.back();
      arguments.resize(arguments.size() - 2);
    }
    SCOPED_TRACE(testing::PrintToString(c.Arguments));
    arguments.insert(arguments.begin(), {"-o", "-", "--utf8", "--lf"});
    arguments.push_back("top");
    if (!start.empty()) arguments.push_back(start);
    const test::ProgramResult result = RunCli(arguments, m_dir.Path());
    EXPECT_EQ(result.ExitStatus, 0);
    EXPECT_EQ(Slashed(result.Out), LfLines(c.Lines));
  }
  // 3,500,000 + 5,000 + 10 + 1 + 2 = 3,505,013. The two folders are counted although --files-only
  // keeps them out of the listing. The leading "\n" in the expected end makes sure that the report
  // stands on a line of its own.
  const std::string report = List({"--report", "-s", "--flat", "--files-only"});
  EXPECT_TRUE(report.ends_with("\n2 folders, 5 files, 3505013 bytes\n")) << report;
}

TEST(EntryLinesWideTest, FolderTotalsReachLinesSentLongAgo) {
  // 2,000 files of 1..2,000 bytes: the lines of "wide" fill the file's buffer many times
  // over before its total is known, and the start's last line after it.
  TempDir dir;
  // Ends at 1 + 2 + ... + 2000 = 2,001,000, the total expected beside "wide". The report adds the
  // 4 bytes of zz, which makes 2,001,004, and its 2001 files are the 2,000 in "wide" and zz; "top"
  // itself is not counted as a folder.
  std::uint64_t total = 0;
  for (int i = 1; i <= 2000; ++i) {
    dir.MakeFile("top/wide/file-with-a-long-name-" + std::to_string(i), std::string(i, 'x'));
    total += i;
  }
  dir.MakeFile("top/zz", "four");
  const test::ProgramResult result =
      RunCli({"-o", "-", "--utf8", "--lf", "--du", "--sort=name", "--report", "top"}, dir.Path());
  EXPECT_EQ(result.ExitStatus, 0);
  const std::string& out = result.Out;
  EXPECT_GT(out.size(), 64u * 1024);  // kestrune-cli's buffer
  const std::string wide = SizeText(total, SizeUnits::Bytes, kTotalBytesWidth);
  EXPECT_NE(out.find("|---[" + wide + "]  wide\n"), std::string::npos) << out.substr(0, 200);
  EXPECT_TRUE(out.ends_with("`---[              4]  >zz\n1 folder, 2001 files, " +
                            std::to_string(total + 4) + " bytes\n"))
      << out.substr(out.size() - 200);
}

TEST_F(EntryLinesTest, SortKeysOrderEachFolder) {
  struct Case {
    std::vector<std::string> Arguments;
    std::vector<std::string> Lines;
  };
  // By name "file10" comes before "file2", since '1' < '2'; by version 2 < 10 turns them round.
  // Sizes run from the largest and times from the newest. -r turns the order inside the groups but
  // not the groups: with --filesfirst "a" stays last, and with --dirsfirst it stays first. Names
  // without an extension come before x.txt and are ordered among themselves by name.
  const Case cases[] = {
      {{"--sort=name"}, {"a", "big", "file10", "file2", "x.txt"}},
      {{"--sort=version"}, {"a", "big", "file2", "file10", "x.txt"}},
      // Largest first; the folder's own size is the system's, so folders go first here.
      {{"--sort=size", "--filesfirst"}, {"big", "x.txt", "file10", "file2", "a"}},
      {{"--sort=mtime", "--filesfirst"}, {"x.txt", "file10", "file2", "big", "a"}},
      {{"--sort=mtime", "--filesfirst", "-r"}, {"big", "file2", "file10", "x.txt", "a"}},
      {{"--sort=extension"}, {"a", "big", "file10", "file2", "x.txt"}},
      {{"--sort=extension", "-r"}, {"x.txt", "file2", "file10", "big", "a"}},
      {{"--sort=name", "--reverse", "--dirsfirst"}, {"a", "x.txt", "file2", "file10", "big"}},
      {{"--sort=name", "--filesfirst"}, {"big", "file10", "file2", "x.txt", "a"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.Arguments));
    // The order must not depend on the number of jobs, so each row runs with one and with eight
    // and expects the same names.
    for (const char* jobs : {"1", "8"}) {
      std::vector<std::string> arguments = c.Arguments;
      // Depth 1 keeps the content of "a" out of the listing, and the empty prefix leaves bare file
      // names, so what follows the branch is the name alone.
      arguments.insert(arguments.end(), {"--prefix=", "-j", jobs, "top", "1"});
      arguments.insert(arguments.begin(), {"-o", "-", "--utf8", "--lf"});
      const test::ProgramResult result = RunCli(arguments, m_dir.Path());
      std::vector<std::string> names;
      std::string rest = result.Out;
      // Takes the output apart line by line, erasing each line with its "\n". Only lines that
      // begin with a branch count, which drops the start line "top/"; the branch is 4 characters
      // wide, hence substr(4).
      for (std::size_t end; (end = rest.find('\n')) != std::string::npos; rest.erase(0, end + 1)) {
        const std::string line = rest.substr(0, end);
        if (line.starts_with("|---") || line.starts_with("`---")) names.push_back(line.substr(4));
      }
      EXPECT_EQ(names, c.Lines) << result.Err;
    }
  }
}

TEST_F(EntryLinesTest, WrongValuesAreRefused) {
  struct Case {
    std::vector<std::string> Arguments;
    const char* Err;
  };
  // In the last row --timefmt is the final argument, so nothing follows that could serve as its
  // value.
  const Case cases[] = {
      {{"--sort=random"}, "kestrune-cli: invalid order \"random\""},
      {{"--human", "--si"},
       "kestrune-cli: options \"--human\" and \"--si\" are mutually exclusive"},
      {{"--dirsfirst", "--filesfirst"},
       "kestrune-cli: options \"--dirsfirst\" and \"--filesfirst\" are mutually exclusive"},
      {{"--timefmt"}, "kestrune-cli: option \"--timefmt\" requires an argument"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.Arguments));
    const test::ProgramResult result = RunCli(c.Arguments, m_dir.Path());
    EXPECT_EQ(result.ExitStatus, 2);
    // Only the beginning of the message is compared, so text that follows it does not matter. If
    // the message differs, the whole of it is shown.
    EXPECT_TRUE(result.Err.starts_with(c.Err)) << result.Err;
  }
}

// Below 10 units a size has one decimal, from 10 on none, and the unit is chosen before rounding.
// 10239 / 1024 = 9.999 is still below 10, so it rounds to "10.0K" and takes five characters, and
// 1048575 is one byte short of a mebibyte, so it stays in K as "1024K".
TEST(EntryDetailsTest, SizesAsTreeWritesThem) {
  struct Case {
    std::uint64_t Bytes;
    const char* Binary;
    const char* Decimal;
  };
  // As tree 2.1 writes them (10239 bytes: "10.0K", one character wider).
  const Case cases[] = {
      {0, "   0", "   0"},       {999, " 999", " 999"},        {1000, "1000", "1.0k"},
      {1023, "1023", "1.0k"},    {1024, "1.0K", "1.0k"},       {5000, "4.9K", "5.0k"},
      {10239, "10.0K", " 10k"},  {10240, " 10K", " 10k"},      {1048575, "1024K", "1.0M"},
      {3500000, "3.3M", "3.5M"}, {UINT64_MAX, " 16E", " 18E"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Bytes);
    EXPECT_EQ(SizeText(c.Bytes, SizeUnits::Binary, kUnitsWidth), c.Binary);
    EXPECT_EQ(SizeText(c.Bytes, SizeUnits::Decimal, kUnitsWidth), c.Decimal);
  }
  // The width is a minimum: 4096 is padded to 11 characters, while a number of 15 digits is
  // written whole and makes the field wider.
  EXPECT_EQ(SizeText(4096, SizeUnits::Bytes, kBytesWidth), "       4096");
  EXPECT_EQ(SizeText(123456789012345, SizeUnits::Bytes, kBytesWidth), "123456789012345");
}

// The report in kestrune-cli's language with its plural forms, in the listing's character
// set: for N folders (each empty) and N files of a byte each.
TEST(EntryLinesLanguageTest, ReportSpeaksTheLanguageInItsPluralForms) {
  // Russian has three forms here. 1, 21 and 101 take the first, 2 and 22 the second, and 0, 5, 11,
  // 25 and 111 the third. 11 and 111 end in 1 but do not follow 1, so a rule that looks only at
  // the last digit would fail on them.
  const struct {
    std::uint64_t Count;
    const char* English;
    const char* Russian;
  } cases[] = {
      {0, "0 folders, 0 files, 0 bytes", "0 папок, 0 файлов, 0 байт"},
      {1, "1 folder, 1 file, 1 byte", "1 папка, 1 файл, 1 байт"},
      {2, "2 folders, 2 files, 2 bytes", "2 папки, 2 файла, 2 байта"},
      {5, "5 folders, 5 files, 5 bytes", "5 папок, 5 файлов, 5 байт"},
      {11, "11 folders, 11 files, 11 bytes", "11 папок, 11 файлов, 11 байт"},
      {21, "21 folders, 21 files, 21 bytes", "21 папка, 21 файл, 21 байт"},
      {22, "22 folders, 22 files, 22 bytes", "22 папки, 22 файла, 22 байта"},
      {25, "25 folders, 25 files, 25 bytes", "25 папок, 25 файлов, 25 байт"},
      {101, "101 folders, 101 files, 101 bytes", "101 папка, 101 файл, 101 байт"},
      {111, "111 folders, 111 files, 111 bytes", "111 папок, 111 файлов, 111 байт"},
  };
  TempDir dir;
  for (const auto& c : cases) {
    const std::string top = "top" + std::to_string(c.Count) + "/";
    // The folder is made on its own because for a count of 0 the loop below adds nothing, and the
    // run still needs a folder to list.
    dir.MakeDir(top);
    for (std::uint64_t i = 0; i < c.Count; ++i) {
      dir.MakeDir(top + "d" + std::to_string(i));
      // One byte in each file makes the byte count equal the file count, so a single number serves
      // all three nouns of a row.
      dir.MakeFile(top + "f" + std::to_string(i), "x");
    }
  }
  // The last line of the listing of top<count> in `language`, with `encoding` (or none).
  const auto report = [&](std::uint64_t count, const std::string& language,
                          const std::string& encoding) {
    // The object lives until the lambda returns, so the chosen language covers the run of the
    // program below.
    const test::CliLanguage chosen(language);
    // All the returns must have the same type for the lambda's result to be deduced, hence the
    // explicit std::string here and in the last line.
    if (!chosen.Available()) return std::string("no locale");
    std::vector<std::string> arguments = {"-o", "-", "--flat", "--report", "-s"};
    if (!encoding.empty()) arguments.push_back(encoding);
    arguments.push_back("top" + std::to_string(count));
    const test::ProgramResult result = RunCli(arguments, dir.Path());
    EXPECT_EQ(result.ExitStatus, 0) << result.Err;
    // Without --lf the lines end in CR LF, so the output is split at that pair. The check for an
    // empty list below matters because back() on an empty vector is undefined.
    const std::vector<std::string> lines = test::SplitCrLf(result.Out);
    EXPECT_TRUE(result.Out.ends_with("\r\n"));
    return lines.empty() ? std::string() : lines.back();
  };
  // One trial run decides for the whole test. Without this skip, a system that can't make the
  // Russian locale would fail every row by comparing "no locale" with a report.
  if (report(0, "ru", "") == "no locale") GTEST_SKIP() << "localedef could not make a locale";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Count);
    // The table holds UTF-8, as the source does, so the expected Russian text is converted before
    // it is compared with the program's bytes.
    EXPECT_EQ(report(c.Count, "en", ""), c.English);
    // Windows-1251 by default, as the other lines; UTF-8 and code page 866 when chosen.
    EXPECT_EQ(report(c.Count, "ru", ""), NativeToText(c.Russian));
  }
  std::string oem;
  AppendText(oem, "21 папка, 21 файл, 21 байт", OemMap());
  EXPECT_EQ(report(21, "ru", "--dos"), oem);
  EXPECT_EQ(report(22, "ru", "--utf8"), "22 папки, 22 файла, 22 байта");
  EXPECT_EQ(report(1, "en", "--utf8"), "1 folder, 1 file, 1 byte");
}

TEST(EntryDetailsTest, FarOffTimesAreShown) {
  // Before 1970, after 2100, and beyond any calendar: a text, never a crash.
  for (const std::int64_t seconds : {std::int64_t{-86400 * 365}, std::int64_t{4'200'000'000},
                                     std::int64_t{99'999'999'999}, INT64_MIN, INT64_MAX}) {
    SCOPED_TRACE(seconds);
    const std::string text = DateText(seconds, "%Y-%m-%d %H:%M");
    // Of the extreme values only a text of some kind is required here, as its form may depend on
    // the time zone and the C library.
    EXPECT_FALSE(text.empty());
  }
  EXPECT_EQ(DateText(kJune2026, "%Y"), "2026");
  // A time whose year can't be worked out gives "?" in place of the whole date. An empty format
  // gives an empty text, not "?".
  EXPECT_EQ(DateText(INT64_MAX, "%Y"), "?");
  EXPECT_EQ(DateText(kJune2026, ""), "");
}

TEST(EntryDetailsTest, FieldsAndMarks) {
  FolderEntry file;
  file.HasDetails = true;
  file.Size = 4096;
  file.Modified = kJune2026;
  FolderEntry unknown;  // vanished before it could be looked at
  DetailOptions sizeAndYear;
  sizeAndYear.Size = sizeAndYear.Date = true;
  sizeAndYear.TimeFormat = "%Y";
  DetailOptions human;
  human.Size = true;
  human.Units = SizeUnits::Binary;
  DetailOptions totals = sizeAndYear;
  totals.FolderTotals = true;
  // The rows refer to the entries and options above and do not copy them, so a change made to one
  // of those before the loop would show in its rows.
  const struct {
    const FolderEntry& Entry;
    const DetailOptions& Details;
    bool Later;
    const char* Field;
    std::size_t SizeAt;
  } cases[] = {
      {file, sizeAndYear, false, "[       4096 2026]  ", 1},
      {unknown, sizeAndYear, false, "[          ? ?]  ", 1},
      {file, human, false, "[4.0K]  ", 1},
      {unknown, human, false, "[   ?]  ", 1},
      {file, totals, true, "[                2026]  ", 1},
  };
  for (const auto& c : cases) {
    std::string line = "|---";
    // The line already holds a branch of 4 characters, which shows that the details are appended
    // and that the result counts from the start of the line: 4 + 1 = 5, just after "[". With Later
    // set the size is left blank, but its place is still returned, so that a total can be written
    // there.
    EXPECT_EQ(AppendDetails(line, c.Entry, c.Details, c.Later), 4 + c.SizeAt);
    EXPECT_EQ(line, std::string("|---") + c.Field);
  }

  FolderEntry folder;
  folder.IsFolder = true;
  // A link to a folder has both flags set, and "@" must win over "/".
  FolderEntry link = folder;
  link.IsLink = true;
  FolderEntry fifo;
  fifo.Type = EntryType::Fifo;
  FolderEntry socket;
  socket.Type = EntryType::Socket;
  FolderEntry program;
  program.Executable = true;
  FolderEntry device;
  device.Type = EntryType::Device;
  EXPECT_EQ(ClassifyMark(folder), "/");
  EXPECT_EQ(ClassifyMark(link), "@");
  EXPECT_EQ(ClassifyMark(fifo), "|");
  EXPECT_EQ(ClassifyMark(socket), "=");
  EXPECT_EQ(ClassifyMark(program), "*");
  EXPECT_EQ(ClassifyMark(device), "");
  EXPECT_EQ(ClassifyMark(FolderEntry{}), "");
}

TEST(EntryDetailsTest, VersionOrder) {
  const struct {
    const char* A;
    const char* B;
  } before[] = {{"file2", "file10"}, {"a", "b"},    {"file", "file1"},
                {"v1.9", "v1.10"},   {"f01", "f1"}, {"x9y", "x10"}};
  for (const auto& c : before) {
    // Both directions are checked, since a comparison that is not symmetric would break sorting.
    // Only the sign counts. Runs of digits compare as numbers, so "x9y" comes before "x10" (9 <
    // 10) before the "y" is looked at; for equal numbers the leading zero goes first, "f01" before
    // "f1".
    EXPECT_LT(CompareVersions(c.A, c.B), 0) << c.A << " " << c.B;
    EXPECT_GT(CompareVersions(c.B, c.A), 0) << c.A << " " << c.B;
  }
  EXPECT_EQ(CompareVersions("same", "same"), 0);
}

}  // namespace
}  // namespace kestrune
