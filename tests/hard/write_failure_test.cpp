// Writes that the system refuses: a full device, and a file-size limit reached in the middle
// of a long run. The run reports one write error, the file keeps the whole blocks written
// before the refused one, nothing is left open, and the next run lists normally.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "hard_support.h"
#include "platform/process_setup.h"

namespace kestrune::test {
namespace {

constexpr std::size_t kWindowBuffer = 128;
constexpr std::size_t kCliBuffer = 64 * 1024;

// 40 folders of 80 files with long names: a listing of about 150 KiB, most of it below the
// start folder, so a write fails while several folders are open.
class WriteFailureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[64];
    for (int folder = 0; folder < 40; ++folder) {
      std::snprintf(name, sizeof name, "tree/folder-%02d/inner", folder);
      m_dir.MakeDir(name);
      for (int file = 0; file < 80; ++file) {
        std::snprintf(name, sizeof name, "tree/folder-%02d/inner/a-file-with-a-long-name-%03d.txt",
                      folder, file);
        m_dir.MakeFile(name);
      }
    }
    RecordingHost host;
    ListingRun run(host, kWindowBuffer);
    ASSERT_EQ(run.ButtonStartClick(DefaultControls(Start(), m_dir / "reference.txt")),
              RunOutcome::Listed);
    m_reference = ReadFile(m_dir / "reference.txt");
    ASSERT_GT(m_reference.size(), 2 * kCliBuffer);
  }

  std::string Start() const { return m_dir / "tree"; }

  TempDir m_dir;
  std::string m_reference;
};

// The window is dispatched after each entry, and also while the walk waits for a thread that
// reads ahead (every 10 ms, many times under load): each dispatch notes the level the walk is
// at. The walk's own are those at the entries before the refused line; waiting, the walk
// stays where it is, so the levels never go back up, nor below the refused line's.
TEST_F(WriteFailureTest, FullDeviceFailsAtTheFirstLineWithOneMessage) {
  struct Case {
    const char* view;
    bool flatFilesOnly;
    std::vector<int> walked;  // the levels of the entries walked before the refused line
    int refusedLevel;
  };
  const Case cases[] = {
      // The header line is refused.
      {"tree", false, {}, 0},
      // The line of folder-NN/inner/a-file... is refused, after its two folders.
      {"flat list of files", true, {1, 2}, 3},
  };
  for (const Reading& reading : Readings())
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(reading.What) + ", " + c.view);
      RecordingHost host;
      ListingRun run(host, kWindowBuffer);
      std::vector<int> levels;
      host.OnDispatch = [&](int) { levels.push_back(run.State().Level); };
      run.SetJobs(reading.Jobs, reading.Budget);
      ControlValues controls = DefaultControls(Start(), "/dev/full");
      controls.View = c.flatFilesOnly ? ResultView::Flat : ResultView::Tree;
      controls.FilesOnly = c.flatFilesOnly;
      const std::vector<std::string> before = OpenDescriptors();

      EXPECT_EQ(run.ButtonStartClick(controls), RunOutcome::WriteFailed);
      EXPECT_EQ(host.ErrorBoxes, std::vector<std::string>{kWriteErrorMessage});
      EXPECT_TRUE(host.Messages.empty());
      if (reading.Jobs <= 1) {
        // Reading for itself, the walk never waits.
        EXPECT_EQ(levels, c.walked) << "the walk went on after the refused write";
      } else {
        EXPECT_TRUE(std::is_sorted(levels.begin(), levels.end()))
            << "the walk went on after the refused write";
        for (const int level : c.walked) {
          EXPECT_NE(std::find(levels.begin(), levels.end(), level), levels.end()) << level;
        }
        EXPECT_LE(levels.empty() ? 0 : levels.back(), c.refusedLevel)
            << "the walk went on after the refused write";
      }
      EXPECT_EQ(run.State().Level, 0);
      EXPECT_EQ(OpenDescriptors(), before);
      EXPECT_TRUE(host.StartEnabled);
      EXPECT_FALSE(host.AbortEnabled);

      host.OnDispatch = nullptr;
      EXPECT_EQ(run.ButtonStartClick(DefaultControls(Start(), m_dir / "next.txt")),
                RunOutcome::Listed);
      EXPECT_EQ(ReadFile(m_dir / "next.txt"), m_reference);
    }
}

TEST_F(WriteFailureTest, CliOnFullDeviceExitsWithOneWriteError) {
  const CliRun cli = RunCliChild({"-o", "/dev/full", Start()}, m_dir.Path());
  EXPECT_EQ(cli.ExitStatus, 1);
  EXPECT_EQ(cli.Err, "kestrune-cli: /dev/full: write error: No space left on device\n");
}

// The limit falls inside a block: the block is refused half-way and taken back whole.
TEST_F(WriteFailureTest, FileSizeLimitCutsTheRunAtTheLastWholeBlock) {
  const long limit = 20000;
  const std::size_t kept = limit / kWindowBuffer * kWindowBuffer;
  const std::string result = m_dir / "result.txt";
  for (const Reading& reading : Readings()) {
    SCOPED_TRACE(reading.What);
    const std::string failures = RunInChild(
        [&] {
          const bool limited = LimitFileSize(limit);
          PrepareProcess();  // as the programs do: the write fails instead of the process
          return limited;
        },
        [&](ChildChecks& check) {
          RecordingHost host;
          ListingRun run(host, kWindowBuffer);
          run.SetJobs(reading.Jobs, reading.Budget);
          const std::vector<std::string> before = OpenDescriptors();
          check.True(
              run.ButtonStartClick(DefaultControls(Start(), result)) == RunOutcome::WriteFailed,
              "the run does not end with a write error");
          check.Equal(host.ErrorBoxes.size(), 1u, "error boxes");
          check.True(host.Messages.empty(), "a plain message was shown");
          check.Equal(int{run.State().Level}, 0, "Level after the run");
          check.True(OpenDescriptors() == before, "a descriptor was left open");
          const std::string written = ReadFile(result);
          check.Equal(written.size(), kept, "bytes in the file");
          check.True(written == m_reference.substr(0, kept),
                     "the file is not the start of the listing");

          check.True(LimitFileSize(-1), "lifting the limit");
          check.True(run.ButtonStartClick(DefaultControls(Start(), result)) == RunOutcome::Listed,
                     "the next run does not list");
          check.Equal(int{run.State().Level}, 0, "Level after the next run");
          check.True(ReadFile(result) == m_reference, "the next run's listing differs");
          check.Equal(host.ErrorBoxes.size(), 1u, "error boxes after the next run");
        });
    EXPECT_EQ(failures, "");
  }
}

// As `ulimit -f` leaves it: the limit reached signals the program, which must take it as a
// refused write rather than die.
TEST_F(WriteFailureTest, CliUnderFileSizeLimitKeepsWholeBlocksAndExitsOne) {
  for (const bool ahead : {false, true}) {
    SCOPED_TRACE(ahead ? "read ahead" : "one folder at a time");
    std::vector<std::string> arguments = {"-o", "result.txt", Start()};
    if (!ahead) arguments.insert(arguments.begin(), {"-j", "1"});
    const CliRun limited =
        RunCliChild(arguments, m_dir.Path(), [] { return LimitFileSize(100000); });
    EXPECT_EQ(limited.ExitStatus, 1);
    EXPECT_EQ(limited.Err, "kestrune-cli: result.txt: write error: File too large\n");
    EXPECT_EQ(ReadFile(m_dir / "result.txt"), m_reference.substr(0, kCliBuffer));
  }

  const CliRun next = RunCliChild({"-o", "result.txt", Start()}, m_dir.Path());
  EXPECT_EQ(next.ExitStatus, 0) << next.Err;
  EXPECT_EQ(ReadFile(m_dir / "result.txt"), m_reference);
}

// A listing shorter than the buffer reaches the file only when it is closed; a refusal
// then must not pass for success.
TEST_F(WriteFailureTest, CliReportsARefusedLastBlock) {
  m_dir.MakeFile("small/one.txt");
  m_dir.MakeFile("small/two.txt");
  const CliRun cli = RunCliChild({"-o", "result.txt", m_dir / "small"}, m_dir.Path(),
                                 [] { return LimitFileSize(10); });
  EXPECT_EQ(cli.ExitStatus, 1);
  EXPECT_EQ(cli.Err, "kestrune-cli: result.txt: write error: File too large\n");
}

// A file system that reports a failed write only when the file is closed (NFS, a disk
// quota), stood in for by a close() that fails for the file named "close-fails.txt". The
// whole listing reached the file, but the system said it may not have: no success.
TEST_F(WriteFailureTest, CliReportsAFailedClose) {
  const std::string marker = "close-fails.txt";
  struct Case {
    const char* what;
    std::vector<std::string> arguments;
    bool toStandardOutput;
    std::string err;
  };
  const Case cases[] = {
      {"result file",
       {"-o", marker, Start()},
       false,
       "kestrune-cli: close-fails.txt: write error: Input/output error\n"},
      {"standard output",
       {"-o", "-", Start()},
       true,
       "kestrune-cli: standard output: write error: Input/output error\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const CliRun cli = RunCliChild(c.arguments, m_dir.Path(), [&] {
      if (c.toStandardOutput) {
        const int fd = open(marker.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || dup2(fd, STDOUT_FILENO) < 0) return false;
        close(fd);
      }
      // The sanitizers' run-time wants to come first; the stand-in comes before it here.
      const char* sanitizerOptions = getenv("ASAN_OPTIONS");
      const std::string sanitizers = sanitizerOptions != nullptr ? sanitizerOptions : "";
      return setenv("LD_PRELOAD", KESTRUNE_CLOSE_FAILS_LIBRARY, 1) == 0 &&
             setenv("KESTRUNE_CLOSE_FAILS", marker.c_str(), 1) == 0 &&
             setenv("ASAN_OPTIONS", (sanitizers + ":verify_asan_link_order=0").c_str(), 1) == 0;
    });
    EXPECT_EQ(cli.ExitStatus, 1);
    EXPECT_EQ(cli.Err, c.err);
    EXPECT_EQ(ReadFile(m_dir / marker), m_reference);
  }
}

}  // namespace
}  // namespace kestrune::test
