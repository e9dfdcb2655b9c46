// Calls of the folder reading that fail: what was read is listed, the folder whose entries
// are missing is named, and the exit status says the list is not whole; a failure that passes
// when the call is made again leaves the listing as it is without one.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "hard_support.h"

namespace kestrune::test {
namespace {

// Enough entries for getdents64 to need three calls of 64 KiB.
constexpr int kWideEntries = 3000;

constexpr const char* kRest = ": rest of folder contents missing from the listing: read error: ";

struct Case {
  const char* Call;
  const char* Error;
  const char* Name;
  const char* After;
  const char* Times;
  const char* UnknownTypesIn;  // a folder whose entries' types getdents64 leaves unknown
  // The listing lacks the lines that begin with Cut (none when empty); Partly: only those
  // past the first few, read before the failure.
  const char* Cut;
  bool Partly;
  int ExitStatus;
  std::string Err;
};

class ReadFaultsTest : public testing::Test {
 protected:
  void SetUp() override {
    char name[32];
    for (int i = 0; i < kWideEntries; ++i) {
      std::snprintf(name, sizeof name, "top/wide/entry-of-a-wide-%04d", i);
      m_dir.MakeFile(name);
    }
    m_dir.MakeFile("top/a/b/file");
    m_dir.MakeFile("top/a/x");
    m_dir.MakeFile("top/d/e");
    m_dir.MakeFile("top/d/sub/g");
    m_dir.MakeFile("top/d/sub/deep/f");
    m_dir.MakeLink("top/link-to-a", "a");
    const ProgramResult reference =
        RunCli({"-j", "1", "--flat", "--utf8", "-o", "-", "top"}, m_dir.Path());
    ASSERT_EQ(reference.ExitStatus, 0) << reference.Err;
    m_reference = SplitCrLf(reference.Out);
    ASSERT_EQ(m_reference.size(), kWideEntries + 13u);
  }

  // The run of `jobs` threads with the fault of `c`; its listing in `lines`.
  CliRun RunWithFault(const Case& c, const char* jobs, std::vector<std::string>& lines,
                      long& failed) {
    const std::string report = m_dir / "failed.txt";
    const std::string lookups = m_dir / "lookups.txt";
    std::remove(report.c_str());
    std::remove(lookups.c_str());
    const CliRun cli =
        RunCliChild({"-j", jobs, "--flat", "--utf8", "-o", "result.txt", "top"}, m_dir.Path(), [&] {
          // The sanitizers' run-time wants to come first; the stand-in comes before it here.
          const char* options = getenv("ASAN_OPTIONS");
          const std::string sanitizers = options != nullptr ? options : "";
          return setenv("LD_PRELOAD", KESTRUNE_READ_FAULTS_LIBRARY, 1) == 0 &&
                 setenv("ASAN_OPTIONS", (sanitizers + ":verify_asan_link_order=0").c_str(), 1) ==
                     0 &&
                 setenv("KESTRUNE_FAULT_CALL", c.Call, 1) == 0 &&
                 setenv("KESTRUNE_FAULT_ERRNO", c.Error, 1) == 0 &&
                 setenv("KESTRUNE_FAULT_NAME", c.Name, 1) == 0 &&
                 setenv("KESTRUNE_FAULT_AFTER", c.After, 1) == 0 &&
                 setenv("KESTRUNE_FAULT_TIMES", c.Times, 1) == 0 &&
                 setenv("KESTRUNE_UNKNOWN_TYPES_IN", c.UnknownTypesIn, 1) == 0 &&
                 setenv("KESTRUNE_FAULT_REPORT", report.c_str(), 1) == 0 &&
                 setenv("KESTRUNE_LOOKUPS_REPORT", lookups.c_str(), 1) == 0;
        });
    lines = SplitCrLf(ReadFile(m_dir / "result.txt"));
    failed = std::atol(ReadFile(report).c_str());
    m_lookups = std::atol(ReadFile(lookups).c_str());
    return cli;
  }

  // The reference without the lines that begin with `cut`, but for the first `kept` of them.
  std::vector<std::string> Without(const std::string& cut, std::size_t kept) const {
    std::vector<std::string> lines;
    for (const std::string& line : m_reference) {
      if (!cut.empty() && line.compare(0, cut.size(), cut) == 0) {
        if (kept == 0) continue;
        --kept;
      }
      lines.push_back(line);
    }
    return lines;
  }

  TempDir m_dir;
  std::vector<std::string> m_reference;
  long m_lookups = 0;  // fstatat calls of the last run
};

std::size_t CountBeginning(const std::vector<std::string>& lines, const std::string& prefix) {
  std::size_t count = 0;
  for (const std::string& line : lines) count += line.compare(0, prefix.size(), prefix) == 0;
  return count;
}

TEST_F(ReadFaultsTest, FailedCallsLeaveTheRestOutAndSaySo) {
  const std::string io = "Input/output error";
  const Case cases[] = {
      // The wide folder's second block can't be read: its first block is listed.
      {"getdents64", "EIO", "wide", "2", "0", "", "top/wide/", true, 1,
       "kestrune-cli: top/wide/" + std::string(kRest) + io + "\n"},
      // Nothing of the folder can be read.
      {"getdents64", "EIO", "sub", "1", "0", "", "top/d/sub/", false, 1,
       "kestrune-cli: top/d/sub/" + std::string(kRest) + io + "\n"},
      // A folder that doesn't open is listed without its entries.
      {"openat", "ESTALE", "sub", "1", "0", "", "top/d/sub/", false, 1,
       "kestrune-cli: top/d/sub/: Stale file handle\n"},
      {"openat", "EIO", "deep", "1", "0", "", "top/d/sub/deep/", false, 1,
       "kestrune-cli: top/d/sub/deep/: " + io + "\n"},
      // An entry of unknown type that can't be looked at is left out, not guessed.
      {"fstatat", "EIO", "e", "1", "0", "d", "top/d/e", false, 1,
       "kestrune-cli: top/d/" + std::string(kRest) + io + "\n"},
      // One that vanished before it was looked at is a file: a folder no more, nothing below.
      {"fstatat", "ENOENT", "sub", "1", "0", "d", "top/d/sub/", false, 0, ""},
      // Failures that pass when the call is made again.
      {"openat", "ENOMEM", "sub", "1", "2", "", "", false, 0, ""},
      {"openat", "EMFILE", "wide", "1", "1", "", "", false, 0, ""},
      {"openat", "EINTR", "deep", "1", "2", "", "", false, 0, ""},
      {"getdents64", "ENOMEM", "wide", "2", "2", "", "", false, 0, ""},
      {"getdents64", "EINTR", "sub", "1", "1", "", "", false, 0, ""},
      {"fstatat", "EAGAIN", "e", "1", "2", "d", "", false, 0, ""},
      {"fstatat", "EINTR", "link-to-a", "1", "2", "top", "", false, 0, ""},
  };
  for (const Case& c : cases)
    for (const char* jobs : {"1", "32"}) {
      SCOPED_TRACE(std::string(c.Call) + " " + c.Error + " on " + c.Name + " from call " + c.After +
                   ", " + c.Times + " times, -j " + jobs);
      std::vector<std::string> lines;
      long failed = 0;
      const CliRun cli = RunWithFault(c, jobs, lines, failed);
      EXPECT_EQ(cli.ExitStatus, c.ExitStatus) << cli.Err;
      EXPECT_EQ(cli.Err, c.Err);
      if (std::atol(c.Times) > 0) {
        EXPECT_EQ(failed, std::atol(c.Times));
      } else {
        EXPECT_GT(failed, 0) << "no call failed";
      }
      std::size_t kept = 0;
      if (c.Partly) {
        kept = CountBeginning(lines, c.Cut);
        EXPECT_GT(kept, 0u) << "nothing read before the failure is listed";
        EXPECT_LT(kept, CountBeginning(m_reference, c.Cut)) << "the failed call made no gap";
      }
      EXPECT_EQ(lines, Without(c.Cut, kept));
    }
}

// A file that vanished before it could be looked at adds nothing to its folder's size and the
// total, whatever the size of the entry read before it.
TEST(VanishedFileTest, AddsNothingToTheSizes) {
  TempDir dir;
  for (const char* name : {"f1", "f2", "f3", "f4", "f5"}) {
    dir.MakeFile(std::string("top/v/") + name, std::string(1000, 'x'));
  }
  dir.MakeFile("top/v/gone");
  for (const char* jobs : {"1", "32"}) {
    SCOPED_TRACE(std::string("-j ") + jobs);
    const CliRun cli =
        RunCliChild({"-j", jobs, "-s", "--du", "--report", "--utf8", "-o", "result.txt", "top"},
                    dir.Path(), [] {
                      // The sanitizers' run-time wants to come first; the stand-in comes before it
                      // here.
                      const char* options = getenv("ASAN_OPTIONS");
                      const std::string sanitizers = options != nullptr ? options : "";
                      return setenv("LD_PRELOAD", KESTRUNE_READ_FAULTS_LIBRARY, 1) == 0 &&
                             setenv("ASAN_OPTIONS",
                                    (sanitizers + ":verify_asan_link_order=0").c_str(), 1) == 0 &&
                             setenv("KESTRUNE_FAULT_CALL", "fstatat", 1) == 0 &&
                             setenv("KESTRUNE_FAULT_ERRNO", "ENOENT", 1) == 0 &&
                             setenv("KESTRUNE_FAULT_NAME", "gone", 1) == 0;
                    });
    EXPECT_EQ(cli.ExitStatus, 0) << cli.Err;
    const std::vector<std::string> lines = SplitCrLf(ReadFile(dir / "result.txt"));
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(lines[1], "`---[           5000]  v");
    EXPECT_EQ(lines[8], "1 folder, 6 files, 5000 bytes");
  }
}

// A listing that asks for nothing beyond names and types looks at no entry but where a link
// leads (the one link of the tree), whoever reads the folders.
TEST_F(ReadFaultsTest, AListingThatAsksForNothingMoreLooksAtNothingMore) {
  const Case none{"", "", "", "1", "0", "", "", false, 0, ""};
  for (const char* jobs : {"1", "32"}) {
    SCOPED_TRACE(std::string("-j ") + jobs);
    std::vector<std::string> lines;
    long failed = 0;
    const CliRun cli = RunWithFault(none, jobs, lines, failed);
    EXPECT_EQ(cli.ExitStatus, 0) << cli.Err;
    EXPECT_EQ(lines, m_reference);
    EXPECT_EQ(m_lookups, 1);
  }
}

}  // namespace
}  // namespace kestrune::test
