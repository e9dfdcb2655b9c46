// What a line tells of entries that only Linux has (FIFOs, links, programs), dates in a time
// zone set by TZ, and --du to a pipe, a file opened for appending and a FIFO, through the
// real kestrune-cli.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <filesystem>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "test_support.h"

namespace kestrune {
namespace {

using test::RunCli;
using test::TempDir;

// Mid-June of 2026 at noon UTC.
constexpr std::int64_t kJune2026 = 1781524800;

std::string LfLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

TEST(EntryLinesPosixTest, MarksOfLinuxEntries) {
  TempDir dir;
  const std::string program = dir.MakeFile("top/run.sh", "#!/bin/sh\n");
  std::filesystem::permissions(program, std::filesystem::perms::owner_exec,
                               std::filesystem::perm_options::add);
  dir.MakeFile("top/plain.txt");
  dir.MakeDir("top/folder");
  dir.MakeLink("top/to-folder", "folder");
  dir.MakeLink("top/to-file", "plain.txt");
  ASSERT_TRUE(test::MakeFifo(dir / "top/fifo"));
  const test::ProgramResult result =
      RunCli({"-o", "-", "--lf", "--sort=name", "-F", "--prefix=", "top"}, dir.Path());
  EXPECT_EQ(result.Out, LfLines({"top/", "|---fifo|", "|---folder/", "|---plain.txt", "|---run.sh*",
                                 "|---to-file@", "`---to-folder@"}));
  EXPECT_EQ(result.ExitStatus, 0);
}

TEST(EntryLinesPosixTest, DatesInTheUsersTimeZone) {
  TempDir dir;
  // Before 1970, in 2026, after 2100, and where ext4 and a 64-bit clock can take a file.
  const std::pair<std::int64_t, const char*> times[] = {{-86400, "1969-12-31 00:00"},
                                                        {kJune2026, "2026-06-15 12:00"},
                                                        {4'200'000'000, "2103-02-04 02:40"},
                                                        {10'000'000'000, "2286-11-20 17:46"}};
  std::vector<std::string> lines = {"top/"};
  for (std::size_t i = 0; i < std::size(times); ++i) {
    const std::string name = "f" + std::to_string(i);
    ASSERT_TRUE(test::SetModified(dir.MakeFile("top/" + name), times[i].first));
    lines.push_back(std::string(i + 1 < std::size(times) ? "|---" : "`---") + "[" +
                    times[i].second + "]  " + name);
  }
  setenv("TZ", "UTC0", 1);
  const test::ProgramResult result =
      RunCli({"-o", "-", "--lf", "--sort=name", "-D", "--prefix=", "top"}, dir.Path());
  unsetenv("TZ");
  EXPECT_EQ(result.Out, LfLines(lines));
  EXPECT_EQ(result.ExitStatus, 0);
}

// What `command` writes on standard output and standard error, run by the shell in `dir`
// with the program's path in $CLI.
std::string Shell(const std::string& dir, const std::string& command) {
  const std::string line =
      "cd '" + dir + "' && CLI='" + KESTRUNE_CLI_PATH + "' && { " + command + "; } 2>&1";
  FILE* pipe = popen(line.c_str(), "r");
  std::string out;
  char buffer[4096];
  for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  pclose(pipe);
  return out;
}

// --du where no total can be written in its place (a pipe, a file opened for appending):
// the listing is held back in a temporary file without a name in $TMPDIR and comes whole
// at the end; a regular file takes the totals at their place, after what it held.
TEST(EntryLinesPosixTest, FolderTotalsReachAnyOutput) {
  TempDir dir;
  dir.MakeFile("top/a/b/c", "12345");
  dir.MakeFile("top/d", "1");
  const std::string temporary = dir.MakeDir("tmp");
  const std::string listing =
      "top/\n|---[              5]  a\n|   `---[              5]  b\n"
      "|       `---[              5]  >c\n`---[              1]  >d\n";
  const std::string run = "TMPDIR='" + temporary + "' \"$CLI\" -o - --lf --du --sort=name top";
  EXPECT_EQ(Shell(dir.Path(), "{ " + run + "; echo status $?; } | cat"), listing + "status 0\n");
  EXPECT_EQ(Shell(dir.Path(), "echo kept > appended.txt; " + run +
                                  " >> appended.txt; echo status $?; cat appended.txt"),
            "status 0\nkept\n" + listing);
  EXPECT_EQ(Shell(dir.Path(), "{ echo kept; " + run + "; } > out.txt; echo status $?"),
            "status 0\n");
  EXPECT_EQ(test::ReadFile(dir / "out.txt"), "kept\n" + listing);
  // The report comes last, after the totals; a named FIFO and a device hold it back too.
  EXPECT_EQ(Shell(dir.Path(),
                  "mkfifo fifo; cat fifo & " + run + " --report -o fifo; echo status $?; wait"),
            listing + "2 folders, 2 files, 6 bytes\nstatus 0\n");
  EXPECT_EQ(Shell(dir.Path(), run + " -o /dev/null; echo status $?"), "status 0\n");
  // Nothing is left in the temporary folder.
  EXPECT_TRUE(std::filesystem::is_empty(temporary));
}

// A temporary file that can't be made is refused before anything is listed; one that can't
// take the listing (a file-size limit, a full disk) is a write error, and what it took
// before reaches the output, whole blocks of it. The reader of the pipe going away ends the
// program quietly with 141, as it ends without --du.
TEST(EntryLinesPosixTest, FolderTotalsWithoutRoomOrReader) {
  TempDir dir;
  for (int i = 0; i < 4000; ++i) {
    dir.MakeFile("top/wide/file-with-a-long-name-" + std::to_string(i));
  }
  const std::string temporary = dir.MakeDir("tmp");
  EXPECT_EQ(Shell(dir.Path(),
                  "{ TMPDIR=/nonexistent \"$CLI\" -o - --du top; echo status $?; }"
                  " | cat"),
            "kestrune-cli: /nonexistent: cannot create a temporary file: No such file or "
            "directory\nstatus 2\n");
  // The limit in blocks of 512 bytes (dash) or 1024 (bash): one or two of the 64 KiB
  // blocks of the listing's buffer fit.
  const std::string limited =
      Shell(dir.Path(), "{ ulimit -f 160; TMPDIR='" + temporary +
                            "' \"$CLI\" -o - --du top; echo status $? >&2; } | wc -c");
  const std::string failure = "kestrune-cli: " + temporary +
                              ": write error in the temporary file: File too large\nstatus 1\n";
  ASSERT_TRUE(limited.starts_with(failure)) << limited;
  const unsigned long copied = std::stoul(limited.substr(failure.size()));
  EXPECT_TRUE(copied == 65536 || copied == 2 * 65536) << copied;
  EXPECT_EQ(Shell(dir.Path(), "{ TMPDIR='" + temporary +
                                  "' \"$CLI\" -o - --du top; echo status $? >&2; } | head -c 1"),
            "tstatus 141\n");
  EXPECT_TRUE(std::filesystem::is_empty(temporary));
}

}  // namespace
}  // namespace kestrune
