// Result files that must be refused without waiting and without emptying anything, and a
// result file inside the listed tree.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "hard_support.h"
#include "platform/code_page.h"

namespace kestrune::test {
namespace {

constexpr std::size_t kWindowBuffer = 128;

// Uses lstat, so a symbolic link put in the FIFO's place doesn't count as one, and the FIFO is
// never opened, which could block. A missing path gives false.
bool IsFifo(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0 && S_ISFIFO(info.st_mode);
}

// Holds an exclusive lock on a file through an open of its own, as another run would.
class HeldLock {
 public:
  // flock locks belong to the open file description, so this one also shuts out later opens made
  // by the same process. LOCK_NB turns a lock already taken into a test failure instead of a hang.
  explicit HeldLock(const std::string& path) : m_fd(open(path.c_str(), O_RDWR | O_CLOEXEC)) {
    if (m_fd < 0 || flock(m_fd, LOCK_EX | LOCK_NB) != 0) ADD_FAILURE() << "cannot lock " << path;
  }
  ~HeldLock() {
    if (m_fd >= 0) close(m_fd);
  }
  // A copy would close the same descriptor a second time.
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;

 private:
  int m_fd;
};

class ResultFileRefusalTest : public ::testing::Test {
 protected:
  // Leaves five entries at the top of the folder: tree, folder, plain.txt, held.txt and fifo. The
  // case of the too long name counts them to show that no shortened name was created, so a new
  // top-level entry here changes that count.
  void SetUp() override {
    m_dir.MakeFile("tree/a.txt", "a");
    m_dir.MakeFile("tree/sub/b.txt", "b");
    m_dir.MakeDir("folder/inside");
    m_dir.MakeFile("folder/inside/kept.txt", "kept");
    m_dir.MakeFile("plain.txt", "plain");
    m_dir.MakeFile("held.txt", "the listing of another run");
    ASSERT_EQ(mkfifo((m_dir / "fifo").c_str(), 0644), 0);
  }

  struct Refusal {
    const char* what;
    std::string name;
    // Asked after the run has ended; it captures the fixture's `this` and so must not outlive the
    // test.
    std::function<bool()> unchanged;
    const char* reason;  // what kestrune-cli says after the name
  };

  // The caller must already hold the lock on held.txt, or the last case has nothing to refuse it.
  std::vector<Refusal> Refusals() const {
    // Taken before any run and copied into the last case's check. The lock is advisory, so reading
    // still works under it.
    const std::string held = ReadFile(m_dir / "held.txt");
    return {
        // A reader would have to come first; nobody comes.
        {"FIFO without a reader", m_dir / "fifo", [this] { return IsFifo(m_dir / "fifo"); },
         "Broken pipe"},
        {"a folder", m_dir / "folder",
         [this] { return ReadFile(m_dir / "folder/inside/kept.txt") == "kept"; }, "Is a directory"},
        {"a path through a missing folder", m_dir / "missing/result.txt",
         [this] { return !FileExists(m_dir / "missing"); }, "No such file or directory"},
        {"a path through a file", m_dir / "plain.txt/result.txt",
         [this] { return ReadFile(m_dir / "plain.txt") == "plain"; }, "Not a directory"},
        // One component longer than a name may be: refused, never cut to a shorter name.
        {"a name too long", m_dir / std::string(300, 'n'),
         [this] { return EntriesInOrder(m_dir.Path()).size() == 5; }, "File name too long"},
        {"a file another run holds", m_dir / "held.txt",
         [this, held] { return ReadFile(m_dir / "held.txt") == held; }, "Device or resource busy"},
    };
  }

  TempDir m_dir;
};

TEST_F(ResultFileRefusalTest, RunShowsTheOpenFailureAndEmptiesNothing) {
  const HeldLock lock(m_dir / "held.txt");
  for (const Refusal& refusal : Refusals()) {
    SCOPED_TRACE(refusal.what);
    const std::string failures = RunInChild({}, [&](ChildChecks& check) {
      RecordingHost host;
      ListingRun run(host, kWindowBuffer);
      // Taken once the host and the run exist, so that only descriptors left by the click itself
      // show up as a difference.
      const std::vector<std::string> before = OpenDescriptors();
      check.True(run.ButtonStartClick(DefaultControls(m_dir / "tree", refusal.name)) ==
                     RunOutcome::OpenFailed,
                 "the run was not refused");
      // Compares the whole event list: a button event before or after the message would fail it
      // too.
      check.True(
          host.Events == std::vector<std::string>{std::string("message:") + kOpenFailedMessage},
          "not exactly the open-failure message, buttons untouched");
      check.Equal(host.Dispatches, 0, "entries walked");
      check.True(OpenDescriptors() == before, "a descriptor was left open");
    });
    // The child's failed checks come back as text; empty means that all held.
    EXPECT_EQ(failures, "");
    EXPECT_TRUE(refusal.unchanged()) << "the refused name was changed";
  }
}

TEST_F(ResultFileRefusalTest, CliExitsTwoAndEmptiesNothing) {
  const HeldLock lock(m_dir / "held.txt");
  for (const Refusal& refusal : Refusals()) {
    SCOPED_TRACE(refusal.what);
    const CliRun cli = RunCliChild({"-o", refusal.name, m_dir / "tree"}, m_dir.Path());
    EXPECT_EQ(cli.ExitStatus, 2);
    // A long name keeps its start and its end.
    EXPECT_EQ(cli.Err,
              "kestrune-cli: " + NameForMessage(refusal.name) + ": " + refusal.reason + "\n");
    EXPECT_TRUE(refusal.unchanged()) << "the refused name was changed";
  }
}

// The second run is started from the first one's dispatch, while the first holds the file.
TEST_F(ResultFileRefusalTest, SecondRunOnTheSameFileIsRefusedWhileTheFirstWrites) {
  const std::string result = m_dir / "result.txt";
  RecordingHost host;
  ListingRun run(host, kWindowBuffer);
  RecordingHost secondHost;
  ListingRun second(secondHost, kWindowBuffer);
  std::vector<RunOutcome> secondOutcomes;
  // The first run can't go on until this callback returns, so a second run that waited for the
  // file would hang here.
  host.OnDispatch = [&](int) {
    secondOutcomes.push_back(second.ButtonStartClick(DefaultControls(m_dir / "folder", result)));
  };
  ASSERT_EQ(run.ButtonStartClick(DefaultControls(m_dir / "tree", result)), RunOutcome::Listed);

  // The tree has three entries, a.txt, sub and sub/b.txt, and each dispatch starts one more
  // refused run.
  EXPECT_EQ(secondOutcomes, std::vector<RunOutcome>(3, RunOutcome::OpenFailed));
  EXPECT_EQ(secondHost.Messages, std::vector<std::string>(3, kOpenFailedMessage));
  const std::string tree = m_dir / "tree";
  const std::vector<std::string> lines = SplitCrLf(ReadFile(result));
  // The header and the three entries.
  ASSERT_EQ(lines.size(), 4u) << "the first run's listing was disturbed";
  EXPECT_EQ(lines[0], tree + "/");
}

TEST_F(ResultFileRefusalTest, ResultFileInsideTheTreeIsListedOnceAndTheRunEnds) {
  const std::string tree = m_dir / "tree";
  for (int i = 0; i < 50; ++i) m_dir.MakeFile("tree/file-" + std::to_string(i));
  const std::string failures = RunInChild({}, [&](ChildChecks& check) {
    RecordingHost host;
    ListingRun run(host, kWindowBuffer);
    check.True(
        run.ButtonStartClick(DefaultControls(tree, tree + "/DirTree.txt")) == RunOutcome::Listed,
        "the run did not list");
  });
  ASSERT_EQ(failures, "");

  // Every line once, and the result file's own line among them.
  const std::vector<std::string> entries = EntriesInOrder(tree);
  const std::vector<std::string> lines = SplitCrLf(ReadFile(tree + "/DirTree.txt"));
  // The entries are read after the run, so DirTree.txt is among them: 50 new files, a.txt, sub and
  // DirTree.txt make 53, and with the header and sub/b.txt 55 lines.
  ASSERT_EQ(lines.size(), 1 + entries.size() + 1);  // header, entries, sub/b.txt
  EXPECT_EQ(
      std::count_if(lines.begin(), lines.end(),
                    [](const std::string& line) { return line.ends_with("--->DirTree.txt"); }),
      1);

  // Without -o the listing goes to DirTree.txt in the working folder, here the file the first run
  // left. The equal line count shows that it was replaced, not appended to.
  const CliRun cli = RunCliChild({"."}, tree);
  EXPECT_EQ(cli.ExitStatus, 0) << cli.Err;
  const std::vector<std::string> cliLines = SplitCrLf(ReadFile(tree + "/DirTree.txt"));
  EXPECT_EQ(cliLines.size(), lines.size());
  // The header is the start folder as given, "." here, with a slash added.
  EXPECT_EQ(cliLines[0], "./");
}

}  // namespace
}  // namespace kestrune::test
