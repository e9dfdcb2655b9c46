// Reading ahead: the same listing as one folder at a time, wherever the run stops, with no
// thread and no folder left behind, also with fewer threads than asked for; a folder that the
// system holds up does not hold up an abort; folders the program has no descriptors left for
// are reported, and the rest is listed.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <random>
#include <system_error>
#include <thread>

#include "hard_support.h"

namespace kestrune::test {
namespace {

std::size_t ThreadCount() {
  std::size_t count = 0;
  DIR* dir = opendir("/proc/self/task");
  if (dir == nullptr) return 0;
  while (const dirent* entry = readdir(dir)) count += entry->d_name[0] != '.';
  closedir(dir);
  return count;
}

// Whether the process is back to `count` threads: a thread that has been joined may still be
// listed for a moment while the system ends it.
bool ThreadsBackTo(std::size_t count) {
  for (int i = 0; i < 2000; ++i) {
    if (ThreadCount() <= count) return true;
    std::this_thread::yield();
  }
  return ThreadCount() <= count;
}

// A seeded tree of about 700 entries: folders down to 6 levels, files, links to folders.
void MakeTree(const TempDir& dir) {
  std::mt19937 random(7);
  std::vector<std::string> folders = {"top"};
  dir.MakeDir("top");
  for (int i = 0; i < 700; ++i) {
    const std::string parent = folders[random() % folders.size()];
    const std::string name = parent + "/e" + std::to_string(i);
    if (std::count(parent.begin(), parent.end(), '/') < 6 && random() % 4 == 0) {
      folders.push_back(dir.MakeDir(name).substr(dir.Path().size() + 1));
    } else if (random() % 50 == 0) {
      dir.MakeLink(name, "..");
    } else {
      dir.MakeFile(name);
    }
  }
}

class ReadAheadTest : public testing::Test {
 protected:
  ReadAheadTest() {
    MakeTree(m_dir);
    // A sanitizer's runtime may start a thread of its own with the first thread made.
    std::thread([] {}).join();
  }

  // Lists with an abort request once `abortAt` lines are written (0: none); checks that the
  // run left no thread and no descriptor behind. (Counting lines, not dispatches: the walk
  // also dispatches while it waits for a folder.)
  std::string List(const Reading& reading, ControlValues controls, int abortAt,
                   ThreadStarter startThread = {}) {
    controls.ResultFile = m_dir / "result.txt";
    RecordingHost host;
    ListingRun run(host, 128);
    run.SetJobs(reading.Jobs, reading.Budget);
    run.SetSystem(SystemFolders(), std::move(startThread));
    host.OnDispatch = [&](int) {
      if (abortAt > 0 && run.LinesWritten() == static_cast<std::uint64_t>(abortAt)) {
        run.ButtonAbortClick();
      }
    };
    const std::vector<std::string> descriptors = OpenDescriptors();
    const std::size_t threads = ThreadCount();
    const RunOutcome outcome = run.ButtonStartClick(controls);
    EXPECT_EQ(outcome, abortAt > 0 ? RunOutcome::Aborted : RunOutcome::Listed);
    EXPECT_EQ(OpenDescriptors(), descriptors);
    EXPECT_TRUE(ThreadsBackTo(threads)) << ThreadCount() << " threads, " << threads << " before";
    m_lines = run.LinesWritten();
    return ReadFile(controls.ResultFile);
  }

  TempDir m_dir;
  std::uint64_t m_lines = 0;
};

TEST_F(ReadAheadTest, EveryOptionAndDepthGivesTheSameListing) {
  struct Options {
    const char* what;
    void (*set)(ControlValues&);
  };
  const Options table[] = {
      {"tree", [](ControlValues&) {}},
      {"flat", [](ControlValues& c) { c.View = ResultView::Flat; }},
      {"flat, files only", [](ControlValues& c) { c.View = ResultView::Flat, c.FilesOnly = true; }},
      {"folders only", [](ControlValues& c) { c.FileNames = false; }},
      {"depth 1", [](ControlValues& c) { c.MaxLevel = "1"; }},
      {"depth 3, cases, 866",
       [](ControlValues& c) {
         c.MaxLevel = "3", c.DirsUpper = c.FilesLower = true, c.Encoding = TextEncoding::Dos866;
       }},
      {"UTF-8, LF, name order",
       [](ControlValues& c) {
         c.Encoding = TextEncoding::Utf8, c.LfLineEnds = c.SortByName = true;
       }},
  };
  for (const Options& options : table) {
    ControlValues controls = DefaultControls(m_dir / "top", "");
    options.set(controls);
    const std::string reference = List(Readings().front(), controls, 0);
    for (const Reading& reading : Readings()) {
      SCOPED_TRACE(std::string(options.what) + ", " + reading.What);
      EXPECT_EQ(List(reading, controls, 0), reference);
    }
  }
}

TEST_F(ReadAheadTest, AbortAnywhereFollowsTheAbortRule) {
  const ControlValues controls = DefaultControls(m_dir / "top", "");
  List(Readings().front(), controls, 0);
  const int entries = static_cast<int>(m_lines);
  ASSERT_GT(entries, 600);
  for (int abortAt = 1; abortAt <= entries; abortAt += 7) {
    const std::string reference = List(Readings().front(), controls, abortAt);
    for (const Reading& reading : Readings()) {
      SCOPED_TRACE(std::string(reading.What) + ", abort at entry " + std::to_string(abortAt));
      ASSERT_EQ(List(reading, controls, abortAt), reference);
    }
  }
}

// The system gives fewer threads than asked for, or none: the run goes on with the ones it
// got, and the listing is the same.
TEST_F(ReadAheadTest, ThreadsThatCannotBeStartedLeaveFewer) {
  const ControlValues controls = DefaultControls(m_dir / "top", "");
  const std::string reference = List(Readings().front(), controls, 0);
  for (const unsigned started : {0u, 1u, 3u}) {
    SCOPED_TRACE(std::to_string(started) + " of 8 threads started");
    unsigned count = 0;
    const ThreadStarter startThread = [&](std::function<void()> work) {
      if (count == started) {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
      }
      ++count;
      return Thread(std::move(work), 512 * 1024);
    };
    EXPECT_EQ(List({"read ahead", 8, {}}, controls, 0, startThread), reference);
    EXPECT_EQ(List({"read ahead", 8, {}}, controls, 300, startThread),
              List(Readings().front(), controls, 300));
  }
}

// A thread is held up opening the folder that the walk enters next, and the user aborts while
// the walk waits for it: the run ends all the same, without that folder's entries, and the
// thread is left behind; once its open returns, it lets go of everything it held.
TEST(StuckFolderTest, AbortEndsTheRunWhileAThreadWaitsForTheSystem) {
  TempDir dir;
  dir.MakeFile("top/stuck/inside");
  const std::string failures = RunInChild({}, [&](ChildChecks& check) {
    StuckFolders folders;
    RecordingHost host;
    ListingRun run(host, 128);
    run.SetJobs(4);
    run.SetSystem(folders);
    host.OnDispatch = [&](int n) {
      // After the line of "stuck", before the walk enters it; then while the walk waits.
      if (n == 1) folders.WaitUntilStuck();
      if (n == 2) run.ButtonAbortClick();
    };
    const std::vector<std::string> descriptors = OpenDescriptors();
    const RunOutcome outcome =
        run.ButtonStartClick(DefaultControls(dir / "top", dir / "result.txt"));
    check.True(outcome == RunOutcome::Aborted, "the run was not aborted");
    check.True(ReadAheadThreadsRunning() > 0, "the run waited for the thread in the system");
    check.Equal(ReadFile(dir / "result.txt"), CrLfLines({dir / "top/", "`---stuck"}), "listing");
    folders.Release();
    while (ReadAheadThreadsRunning() > 0) std::this_thread::yield();
    check.True(OpenDescriptors() == descriptors, "a descriptor was left open");
  });
  EXPECT_EQ(failures, "");
}

// Real limits on threads, as a user may set them: the program lists with the threads it
// gets, down to none, and never ends for want of them.
TEST(ThreadLimitTest, ProgramListsWithTheThreadsItGets) {
  TempDir dir;
  MakeTree(dir);
  const ProgramResult reference = RunCli({"-j", "1", "-o", "-", "top"}, dir.Path());
  ASSERT_EQ(reference.ExitStatus, 0);
  dir.MakeFile("result.txt", "the last listing");
  GiveToNobody(dir.Path());
  struct Limit {
    const char* what;
    bool (*set)();
  };
  const Limit limits[] = {
    // No process beside itself for an ordinary user (ulimit -u 1).
    {"processes",
     [] {
       // LeakSanitizer's check at the end needs a thread of its own.
       const char* options = getenv("ASAN_OPTIONS");
       const std::string sanitizers = options != nullptr ? options : "";
       const rlimit limit{1, 1};
       return setenv("ASAN_OPTIONS", (sanitizers + ":detect_leaks=0").c_str(), 1) == 0 &&
              DropRootRights() && setrlimit(RLIMIT_NPROC, &limit) == 0;
     }},
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    // 200 MB of address space (ulimit -v 200000): room for a few thread stacks only.
    {"address space",
     [] {
       const rlimit limit{200'000 * 1024, 200'000 * 1024};
       return setrlimit(RLIMIT_AS, &limit) == 0;
     }},
#endif
  };
  for (const Limit& limit : limits) {
    SCOPED_TRACE(limit.what);
    const CliRun cli = RunCliChild({"-o", "result.txt", "top"}, dir.Path(), limit.set);
    EXPECT_EQ(cli.ExitStatus, 0) << cli.Err;
    EXPECT_EQ(ReadFile(dir / "result.txt"), reference.Out);
  }
}

// 40 levels of folders with the file "after" beside the chain's top: out of descriptors deep
// down, the folder is named, and the walk still lists what it can.
TEST(OutOfDescriptorsTest, FolderThatCannotBeOpenedIsReportedAndTheRestListed) {
  TempDir dir;
  MakeFolderChain(dir.MakeDir("top"), "d", 40);
  dir.MakeFile("top/after");
  for (const Reading& reading : Readings()) {
    SCOPED_TRACE(reading.What);
    const std::string failures = RunInChild({}, [&](ChildChecks& check) {
      RecordingHost host;
      ListingRun run(host, 128);
      run.SetJobs(reading.Jobs, reading.Budget);
      ControlValues controls = DefaultControls(dir / "top", dir / "result.txt");
      controls.View = ResultView::Flat;
      // A first run while descriptors abound: UBSan checks an object's type once, and
      // can't check it at all while no descriptor is left.
      run.ButtonStartClick(controls);
      const rlimit limit{24, 24};
      check.True(setrlimit(RLIMIT_NOFILE, &limit) == 0, "setting the limit");
      host.ErrorBoxes.clear();
      const std::vector<std::string> before = OpenDescriptors();
      check.True(run.ButtonStartClick(controls) == RunOutcome::FoldersNotRead,
                 "the run did not report unread folders");
      check.Equal(host.ErrorBoxes.size(), 1u, "error boxes");
      check.Equal(run.FoldersNotListed().size(), 1u, "folders not listed");
      check.True(OpenDescriptors() == before, "a descriptor was left open");
      const std::vector<std::string> lines = SplitCrLf(ReadFile(dir / "result.txt"));
      check.True(std::find(lines.begin(), lines.end(), dir / "top/after") != lines.end(),
                 "the entry after the chain is missing");
      // The folder named is the first one not listed: the deepest line is its parent's.
      const std::string missing =
          run.FoldersNotListed().empty() ? std::string() : run.FoldersNotListed().front().Path;
      check.True(host.ErrorBoxes.empty() || host.ErrorBoxes[0].find(missing) != std::string::npos,
                 "the box does not name the folder");
      check.True(std::find(lines.begin(), lines.end(), missing.substr(0, missing.size() - 1)) !=
                     lines.end(),
                 "the folder not read has no line of its own");
    });
    EXPECT_EQ(failures, "");
  }

  // One folder at a time: see above.
  const CliRun cli = RunCliChild({"-j", "1", "-o", "-", "top"}, dir.Path(), [] {
    const rlimit limit{24, 24};
    return setrlimit(RLIMIT_NOFILE, &limit) == 0;
  });
  EXPECT_EQ(cli.ExitStatus, 1);
  EXPECT_NE(cli.Err.find("top/d/d/d/"), std::string::npos) << cli.Err;
}

}  // namespace
}  // namespace kestrune::test
