// What a line tells of entries that only Linux has (FIFOs, links, programs), dates in a time
// zone set by TZ, and --du to a pipe, through the real kestrune-cli.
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

TEST(EntryLinesPosixTest, FolderTotalsNeedARegularFile) {
  TempDir m_dir;
  m_dir.MakeDir("top/a/b");
  // A pipe can't take a total written in its place later, nor a file opened for appending:
  // refused before anything is listed.
  const std::string refusal =
      "kestrune-cli: standard output: folder sizes with their contents (--du) are written only "
      "to a regular file\nstatus 2\n";
  EXPECT_EQ(Shell(m_dir.Path(), "{ \"$CLI\" -o - --du top; echo status $?; } | cat"), refusal);
  EXPECT_EQ(Shell(m_dir.Path(), "\"$CLI\" -o - --du top >> appended.txt; echo status $?"), refusal);
  // Standard output that is a file takes them at their place, after what the file held.
  EXPECT_EQ(
      Shell(m_dir.Path(),
            "{ echo kept; \"$CLI\" -o - --lf --du --no-files top; } > out.txt; echo status $?"),
      "status 0\n");
  EXPECT_EQ(test::ReadFile(m_dir / "out.txt"),
            "kept\ntop/\n`---[              0]  a\n    `---[              0]  b\n");
}

}  // namespace
}  // namespace kestrune
