// kestrune-cli's command line, read as GNU programs read theirs.
#include "app/cli_options.h"

#include <gtest/gtest.h>

#include <sstream>

namespace kestrune {
namespace {

// The command line in short: what differs from the defaults, or the error.
std::string Summary(const CommandLine& line) {
  if (!line.Error.empty()) return "error: " + line.Error;
  const ControlValues& c = line.Controls;
  std::string summary;
  const auto add = [&](bool present, const std::string& part) {
    if (present) summary += (summary.empty() ? "" : " ") + part;
  };
  add(!c.StartDir.empty(), "start=" + c.StartDir);
  add(!c.MaxLevel.empty(), "depth=" + c.MaxLevel);
  add(c.ResultFile != "DirTree.txt", "out=" + c.ResultFile);
  add(c.FilePrefix != ">", "prefix=" + c.FilePrefix);
  add(c.View == ResultView::Flat, "flat");
  add(c.FilesOnly, "files-only");
  add(!c.FileNames, "no-files");
  add(c.DirsUpper, "upper");
  add(c.FilesLower, "lower");
  add(c.Encoding == TextEncoding::Dos866, "dos");
  add(c.Encoding == TextEncoding::Utf8, "utf8");
  add(c.LfLineEnds, "lf");
  const DetailOptions& d = c.Details;
  add(d.Size, "size");
  add(d.Units == SizeUnits::Binary, "human");
  add(d.Units == SizeUnits::Decimal, "si");
  add(d.FolderTotals, "du");
  add(d.Date, "date");
  add(d.TimeFormat != DetailOptions().TimeFormat, "timefmt=" + d.TimeFormat);
  add(d.Classify, "classify");
  add(d.Report, "report");
  add(c.Sort.Key != SortKey::None, "sort=" + std::to_string(static_cast<int>(c.Sort.Key)));
  add(c.Sort.Reverse, "reverse");
  add(c.Sort.Groups == Grouping::FoldersFirst, "dirsfirst");
  add(c.Sort.Groups == Grouping::FilesFirst, "filesfirst");
  add(line.ShowHelp, "help");
  add(line.ShowVersion, "version");
  return summary;
}

TEST(CliOptionsTest, ReadsTheCommandLineTheGnuWay) {
  struct Case {
    std::vector<std::string> arguments;
    const char* summary;
  };
  const Case cases[] = {
      {{}, ""},
      // A value after "=", in the next argument, or right after a short option's letter.
      {{"--output=x.txt"}, "out=x.txt"},
      {{"--output", "x.txt"}, "out=x.txt"},
      {{"-ox.txt"}, "out=x.txt"},
      {{"-o", "x.txt"}, "out=x.txt"},
      {{"--prefix", ""}, "prefix="},
      // "-" and an empty name stand for standard output.
      {{"-o", "-"}, "out="},
      {{"--output="}, "out="},
      // Any unambiguous beginning of a long option.
      {{"--fl", "--files-o", "--no-f", "--dirs-", "--files-l", "--do"},
       "flat files-only no-files upper lower dos"},
      {{"--out", "x", "--pre=*"}, "out=x prefix=*"},
      {{"--u", "--l"}, "utf8 lf"},
      {{"--dos", "--dos", "--lf"}, "dos lf"},
      {{"--he"}, "help"},
      {{"-h", "--vers"}, "help version"},
      // Options anywhere among the operands; "--" ends the options.
      {{"top", "--flat", "3"}, "start=top depth=3 flat"},
      {{"--", "--flat", "-o"}, "start=--flat depth=-o"},
      // An empty argument takes no position.
      {{"", "top", "", "7"}, "start=top depth=7"},
      // A negative number is a depth (or a start folder), never options.
      {{"top", "-1"}, "start=top depth=-1"},
      {{"-12", "--flat"}, "start=-12 flat"},
      {{"--", "top", "-1"}, "start=top depth=-1"},
      // ... and a value like any other.
      {{"-o", "-5", "--prefix", "-1", "top"}, "start=top out=-5 prefix=-1"},
      {{"-", "2"}, "start=- depth=2"},
      // What a line tells: --human, --si and --du show sizes, --timefmt dates.
      {{"-sDFr", "--report"}, "size date classify report reverse"},
      {{"--human"}, "size human"},
      {{"--si", "--du"}, "size si du"},
      {{"--timefmt=%H"}, "date timefmt=%H"},
      {{"--sort=mtime", "--dirsfirst"}, "sort=4 dirsfirst"},
      {{"--sort=version", "--filesfirst", "--sort", "extension"}, "sort=5 filesfirst"},
      // Mistakes, each named for the user.
      {{"--f"},
       "error: option \"--f\" is ambiguous (--flat, --files-only, --files-lower, --format, "
       "--follow, --filelimit, --filesfirst)"},
      {{"--d=1"},
       "error: option \"--d=1\" is ambiguous (--dirs-upper, --dos, --du, --date, --dirsfirst)"},
      {{"--bogus=1"}, "error: unrecognized option \"--bogus=1\""},
      {{"--flats"}, "error: unrecognized option \"--flats\""},
      {{"-q"}, "error: unrecognized option \"-q\""},
      {{"--flat", "-hq"}, "error: unrecognized option \"-q\""},
      {{"-o"}, "error: option \"-o\" requires an argument"},
      {{"top", "--out"}, "error: option \"--output\" requires an argument"},
      {{"--fl=yes"}, "error: option \"--flat\" doesn't allow an argument"},
      {{"a", "b", "c"}, "error: extra operand \"c\""},
      // Two character sets at once.
      {{"--dos", "--utf8"}, "error: options \"--dos\" and \"--utf8\" are mutually exclusive"},
      {{"--utf8", "top", "--dos"},
       "error: options \"--dos\" and \"--utf8\" are mutually exclusive"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Summary(ParseCommandLine(c.arguments)), c.summary)
        << testing::PrintToString(c.arguments);
  }
}

// The number of folders read at once is a plain decimal number; the depth limit keeps the
// integer syntax of the window's field.
TEST(CliOptionsTest, JobsArePlainDecimal) {
  struct Case {
    const char* value;
    unsigned jobs;  // 0: refused
  };
  const Case cases[] = {
      {"1", 1},    {"64", 64}, {"08", 8},  // leading zeros are still decimal
      {"0", 0},    {"65", 0},  {"99999999999999999999", 0},
      {"", 0},     {" 10", 0}, {"10 ", 0},
      {"+4", 0},   {"-4", 0},  {"$10", 0},
      {" $10", 0}, {"x40", 0}, {"0x40", 0},
      {"4a", 0},   {"1e1", 0},
  };
  for (const Case& c : cases) {
    const CommandLine line = ParseCommandLine({"-j", c.value});
    if (c.jobs == 0) {
      EXPECT_EQ(line.Error.find("the number of folders read at once must be a decimal number"), 0u)
          << c.value << ": " << line.Error;
    } else {
      EXPECT_EQ(line.Error, "") << c.value;
      EXPECT_EQ(line.Jobs, c.jobs) << c.value;
    }
  }
  EXPECT_EQ(ParseCommandLine({"top", "0x1F"}).Controls.MaxLevel, "0x1F");
}

// A terminal of 80 columns shows every line of --help whole.
TEST(CliOptionsTest, HelpFitsEightyColumns) {
  std::istringstream usage(CliUsage());
  for (std::string line; std::getline(usage, line);) {
    std::size_t characters = 0;
    for (const char byte : line) characters += (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
    EXPECT_LE(characters, 80u) << line;
  }
}

}  // namespace
}  // namespace kestrune
