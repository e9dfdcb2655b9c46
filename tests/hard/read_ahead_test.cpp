// Reading ahead: the same listing as one folder at a time, wherever the run stops, with no
// thread and no folder left behind; folders the program has no descriptors left for are
// reported, and the rest is listed.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <random>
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

  // Lists with an abort request at dispatch `abortAt` (0: none); checks that the run left
  // no thread and no descriptor behind.
  std::string List(const Reading& reading, ControlValues controls, int abortAt) {
    controls.ResultFile = m_dir / "result.txt";
    RecordingHost host;
    ListingRun run(host, 128);
    run.SetJobs(reading.Jobs, reading.Budget);
    host.OnDispatch = [&](int n) {
      if (n == abortAt) run.ButtonAbortClick();
    };
    const std::vector<std::string> descriptors = OpenDescriptors();
    const std::size_t threads = ThreadCount();
    const RunOutcome outcome = run.ButtonStartClick(controls);
    EXPECT_EQ(outcome, abortAt > 0 ? RunOutcome::Aborted : RunOutcome::Listed);
    EXPECT_EQ(OpenDescriptors(), descriptors);
    EXPECT_TRUE(ThreadsBackTo(threads)) << ThreadCount() << " threads, " << threads << " before";
    m_dispatches = host.Dispatches;
    return ReadFile(controls.ResultFile);
  }

  TempDir m_dir;
  int m_dispatches = 0;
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
  const int entries = m_dispatches;
  ASSERT_GT(entries, 600);
  for (int abortAt = 1; abortAt <= entries; abortAt += 7) {
    const std::string reference = List(Readings().front(), controls, abortAt);
    for (const Reading& reading : Readings()) {
      SCOPED_TRACE(std::string(reading.What) + ", abort at entry " + std::to_string(abortAt));
      ASSERT_EQ(List(reading, controls, abortAt), reference);
    }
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
