// Reading ahead: the same listing as one folder at a time, wherever the run stops, with no
// thread and no folder left behind, also with fewer threads than asked for or threads short of
// memory; a call that the system holds up, wherever it is, does not hold up an abort; the
// budget holds and folders are read nearest first; folders the program has no descriptors left
// for are reported, and the rest is listed, also with descriptors inherited at the start.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <random>
#include <system_error>
#include <thread>

#include "hard_support.h"
#include "listing/entry_block.h"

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
         c.Encoding = TextEncoding::Utf8, c.LfLineEnds = true, c.Sort.Key = SortKey::Name;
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

// The system's folders, counted: the folders open at every call at most, the entries
// delivered, and the order in which folders are opened. Given `blockBytes`, every folder
// says that its records fill that much memory, and its first entry takes `firstEntry` to
// come, as over a network; the most folders in the middle of their reading at once are
// counted too.
class CountingFolders final : public FolderSource {
 public:
  explicit CountingFolders(std::size_t blockBytes = 0,
                           std::chrono::microseconds firstEntry = std::chrono::microseconds(0))
      : m_blockBytes(blockBytes), m_firstEntry(firstEntry) {}

  std::unique_ptr<Folder> OpenStart(std::string_view path, const EntryWants& wants) override {
    return std::make_unique<Counted>(*this, std::string(), SystemFolders().OpenStart(path, wants));
  }

  std::size_t MostOpen() {
    const std::lock_guard lock(m_mutex);
    return m_mostOpen;
  }
  std::size_t Delivered() {
    const std::lock_guard lock(m_mutex);
    return m_delivered;
  }
  std::vector<std::string> Opened() {
    const std::lock_guard lock(m_mutex);
    return m_opened;
  }
  std::size_t MostReading() {
    const std::lock_guard lock(m_mutex);
    return m_mostReading;
  }

 private:
  struct Counted final : public Folder {
    Counted(CountingFolders& source, std::string path, std::unique_ptr<Folder> inner)
        : Source(source), Path(std::move(path)), Inner(std::move(inner)) {
      const std::lock_guard lock(Source.m_mutex);
      Source.m_mostOpen = std::max(Source.m_mostOpen, ++Source.m_open);
    }
    ~Counted() override {
      const std::lock_guard lock(Source.m_mutex);
      --Source.m_open;
      if (Reading) --Source.m_reading;
    }
    FolderStatus Status() const override { return Inner->Status(); }
    int ErrorCode() const override { return Inner->ErrorCode(); }
    int ReadError() const override { return Inner->ReadError(); }
    bool Next(FolderEntry& entry) override {
      if (!Started) {
        Started = true;
        {
          const std::lock_guard lock(Source.m_mutex);
          Reading = true;
          Source.m_mostReading = std::max(Source.m_mostReading, ++Source.m_reading);
        }
        std::this_thread::sleep_for(Source.m_firstEntry);
      }
      const bool delivered = Inner->Next(entry);
      const std::lock_guard lock(Source.m_mutex);
      if (delivered) {
        ++Source.m_delivered;
      } else if (Reading) {
        Reading = false;
        --Source.m_reading;
      }
      return delivered;
    }
    std::size_t BlockBytes() const override {
      return Source.m_blockBytes != 0 && Started ? Source.m_blockBytes : Inner->BlockBytes();
    }
    std::unique_ptr<Folder> OpenChild(const FolderEntry& entry) override {
      const std::string path = Path + "/" + entry.Name;
      {
        const std::lock_guard lock(Source.m_mutex);
        Source.m_opened.push_back(path);
      }
      return std::make_unique<Counted>(Source, path, Inner->OpenChild(entry));
    }
    CountingFolders& Source;
    const std::string Path;
    const std::unique_ptr<Folder> Inner;
    bool Started = false;
    bool Reading = false;  // under Source.m_mutex
  };

  const std::size_t m_blockBytes;
  const std::chrono::microseconds m_firstEntry;
  std::mutex m_mutex;
  std::size_t m_open = 0;
  std::size_t m_mostOpen = 0;
  std::size_t m_delivered = 0;
  std::size_t m_reading = 0;
  std::size_t m_mostReading = 0;
  std::vector<std::string> m_opened;
};

// The folders below the start folder in the order of the walk's flat list, links left out.
std::vector<std::string> FoldersInListingOrder(const std::string& listing, const std::string& top) {
  std::vector<std::string> folders;
  for (const std::string& line : SplitCrLf(listing)) {
    if (line.size() <= top.size() + 1) continue;
    std::error_code error;
    if (std::filesystem::symlink_status(line, error).type() ==
        std::filesystem::file_type::directory) {
      folders.push_back(line.substr(top.size()));
    }
  }
  return folders;
}

// What the budget promises, counted at the system's side: the pool never holds more folders
// open than its share of descriptors (on top of the walk's, one a level, the one a thread
// opens for the walk, and a parent for each thread reading ahead), nor more entries than its
// bytes allow; and one thread reads the folders in the walk's order, nearest first.
TEST_F(ReadAheadTest, BudgetHoldsAndFoldersAreReadNearestFirst) {
  ControlValues controls = DefaultControls(m_dir / "top", m_dir / "result.txt");
  controls.View = ResultView::Flat;
  const std::string listing = List(Readings().front(), controls, 0);
  const std::vector<std::string> order = FoldersInListingOrder(listing, m_dir / "top");
  ASSERT_GT(order.size(), 100u);

  {
    SCOPED_TRACE("one thread");
    CountingFolders folders;
    RecordingHost host;
    ListingRun run(host, 128);
    unsigned started = 0;
    run.SetJobs(8);
    run.SetSystem(folders, [&](std::function<void()> work) {
      if (started++ > 0) {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
      }
      return Thread(std::move(work), 512 * 1024);
    });
    EXPECT_EQ(run.ButtonStartClick(controls), RunOutcome::Listed);
    EXPECT_EQ(folders.Opened(), order);
  }

  // Blocks of about ten entries; room for about 85 entries of 24 bytes and more.
  const ReadAheadBudget budget{
      .Folders = 64, .Bytes = 2048, .BytesPerFolder = 256, .Descriptors = 2};
  constexpr std::size_t kLevels = 7;  // the start folder and 6 below it
  constexpr std::size_t kThreads = 3;
  constexpr std::size_t kBlock = 256 / 24 + 1;
  CountingFolders folders;
  RecordingHost host;
  ListingRun run(host, 128);
  run.SetJobs(kThreads, budget);
  run.SetSystem(folders);
  std::size_t mostAhead = 0;
  host.OnDispatch = [&](int) {
    const std::size_t listed = run.LinesWritten() - 1;
    const std::size_t delivered = folders.Delivered();
    if (delivered > listed) mostAhead = std::max(mostAhead, delivered - listed);
  };
  EXPECT_EQ(run.ButtonStartClick(controls), RunOutcome::Listed);
  EXPECT_EQ(ReadFile(m_dir / "result.txt"), listing);
  // The walk's, one a level; the pool's; the one a job opens for the walk; and the parents
  // that the threads reading ahead keep open until their read is handed over.
  EXPECT_LE(folders.MostOpen(), kLevels + budget.Descriptors + 1 + (kThreads - 1));
  EXPECT_LE(mostAhead, budget.Bytes / 24 + (kLevels + kThreads) * kBlock);
}

// The records that the system fills count in the budget as they come: on a slow system
// (a share) the threads wait for many folders at once, though a budget of 256 KB holds the
// records of only four folders that fill 64 KB each.
TEST_F(ReadAheadTest, FoldersAwaitingTheSystemTakeNothingOfTheBudget) {
  ControlValues controls = DefaultControls(m_dir / "top", m_dir / "result.txt");
  controls.View = ResultView::Flat;
  const std::string listing = List(Readings().front(), controls, 0);
  constexpr std::size_t kRecords = 64 * 1024;
  constexpr unsigned kThreads = 16;
  CountingFolders folders(kRecords, std::chrono::milliseconds(2));
  RecordingHost host;
  ListingRun run(host, 128);
  run.SetJobs(kThreads, {.Bytes = 4 * kRecords});
  run.SetSystem(folders);
  EXPECT_EQ(run.ButtonStartClick(controls), RunOutcome::Listed);
  EXPECT_EQ(ReadFile(m_dir / "result.txt"), listing);
  EXPECT_GE(folders.MostReading(), kThreads / 2);
}

// The system's folders, but every `every`-th call that a thread of reading ahead makes (an
// open or a read) runs out of memory, as under a memory limit.
class ShortOfMemory final : public FolderSource {
 public:
  explicit ShortOfMemory(int every) : m_every(every) {}

  std::unique_ptr<Folder> OpenStart(std::string_view path, const EntryWants& wants) override {
    Call();
    return std::make_unique<Wrapped>(*this, SystemFolders().OpenStart(path, wants));
  }

 private:
  struct Wrapped final : PassingFolder {
    Wrapped(ShortOfMemory& source, std::unique_ptr<Folder> inner)
        : PassingFolder(std::move(inner)), Source(source) {}
    bool Next(FolderEntry& entry) override {
      Source.Call();
      return Inner->Next(entry);
    }
    std::unique_ptr<Folder> OpenChild(const FolderEntry& entry) override {
      Source.Call();
      return std::make_unique<Wrapped>(Source, Inner->OpenChild(entry));
    }
    ShortOfMemory& Source;
  };

  void Call() {
    if (std::this_thread::get_id() == m_walk) return;
    if (++m_calls % m_every == 0) throw std::bad_alloc();
  }

  const int m_every;
  const std::thread::id m_walk = std::this_thread::get_id();
  std::atomic<int> m_calls = 0;
};

// Memory runs short in the threads, now and then or on every call: the pool holds less, and
// at worst the walk reads alone; the listing is the same, nothing is lost.
TEST_F(ReadAheadTest, ThreadsShortOfMemoryLoseNothing) {
  for (const bool sorted : {false, true}) {
    ControlValues controls = DefaultControls(m_dir / "top", m_dir / "result.txt");
    controls.Sort.Key = sorted ? SortKey::Name : SortKey::None;
    const std::string reference = List(Readings().front(), controls, 0);
    for (const int every : {1, 2, 7}) {
      SCOPED_TRACE(std::string(sorted ? "name order, " : "") + "every " + std::to_string(every) +
                   " calls of a thread");
      ShortOfMemory folders(every);
      RecordingHost host;
      ListingRun run(host, 128);
      run.SetJobs(4, {.BytesPerFolder = 64});
      run.SetSystem(folders);
      EXPECT_EQ(run.ButtonStartClick(controls), RunOutcome::Listed);
      EXPECT_TRUE(host.ErrorBoxes.empty());
      EXPECT_EQ(ReadFile(m_dir / "result.txt"), reference);
    }
  }
}

// A block read ahead over the budget is put back emptied, and waits for the walk: it must
// hold nothing meanwhile, though no budget counts it.
TEST(EntryBlockTest, EmptiedBlockLetsGoOfItsMemory) {
  EntryBlock block;
  FolderEntry entry;
  for (int i = 0; i < 1000; ++i) {
    entry.Name = "entry number " + std::to_string(i);
    block.Append(entry);
  }
  ASSERT_GT(block.Bytes(), 1000 * entry.Name.size());
  block = EntryBlock();
  EXPECT_EQ(block.Bytes(), EntryBlock().Bytes());
}

// A folder whose open failed, or whose reading ends early.
class FailedFolder final : public Folder {
 public:
  FolderStatus Status() const override { return FolderStatus::Unreadable; }
  bool Next(FolderEntry&) override { return false; }
  std::unique_ptr<Folder> OpenChild(const FolderEntry&) override {
    return std::make_unique<FailedFolder>();
  }
};

// The system's folders, but one chosen call of the folder named `name`, as on a share that
// stops answering: its open (`read` 0) or the read of its `read`-th entry. That call waits
// until Release(), or (Fail) fails at once and calls `onFailure`: what a walk reading for
// itself lists when the user aborts at that very moment.
class HeldUpFolders final : public FolderSource {
 public:
  HeldUpFolders(std::string name, int read, bool fail = false, std::function<void()> onFailure = {})
      : m_name(std::move(name)), m_read(read), m_fail(fail), m_onFailure(std::move(onFailure)) {}

  std::unique_ptr<Folder> OpenStart(std::string_view path, const EntryWants& wants) override {
    const std::string name(path.substr(path.find_last_of('/') + 1));
    if (name == m_name && m_read == 0 && Stuck()) return std::make_unique<FailedFolder>();
    return std::make_unique<Watched>(*this, name, SystemFolders().OpenStart(path, wants));
  }

  bool IsStuck() {
    const std::lock_guard lock(m_mutex);
    return m_stuck;
  }
  void Release() {
    const std::lock_guard lock(m_mutex);
    m_released = true;
    m_changed.notify_all();
  }

 private:
  struct Watched final : PassingFolder {
    Watched(HeldUpFolders& source, std::string name, std::unique_ptr<Folder> inner)
        : PassingFolder(std::move(inner)), Source(source), Name(std::move(name)) {}
    bool Next(FolderEntry& entry) override {
      if (Failed) return false;
      if (Name == Source.m_name && ++Reads == Source.m_read && Source.Stuck()) {
        Failed = true;
        return false;
      }
      return Inner->Next(entry);
    }
    std::unique_ptr<Folder> OpenChild(const FolderEntry& entry) override {
      if (entry.Name == Source.m_name && Source.m_read == 0 && Source.Stuck()) {
        return std::make_unique<FailedFolder>();
      }
      return std::make_unique<Watched>(Source, entry.Name, Inner->OpenChild(entry));
    }
    HeldUpFolders& Source;
    const std::string Name;
    int Reads = 0;
    bool Failed = false;
  };

  // The chosen call: true when it fails, after waiting for Release() when it does not.
  bool Stuck() {
    if (m_fail) {
      if (m_onFailure) m_onFailure();
      return true;
    }
    std::unique_lock lock(m_mutex);
    m_stuck = true;
    m_changed.wait(lock, [&] { return m_released; });
    return false;
  }

  const std::string m_name;
  const int m_read;
  const bool m_fail;
  const std::function<void()> m_onFailure;
  std::mutex m_mutex;
  std::condition_variable m_changed;
  bool m_stuck = false;
  bool m_released = false;
};

// A share stops answering on one call, wherever it is: the start folder's open or first read,
// the first folder, the first one below it, one in the middle, a late one, the rest of a wide
// folder. The user aborts while the walk waits for it: the run ends all the same with the
// lines so far, the stuck folder without its entries (as when the abort comes just then to a
// walk reading for itself), the thread is left behind, and once the call returns it lets go
// of everything it held.
TEST(StuckFolderTest, AbortEndsTheRunWhereverTheSystemHoldsAThreadUp) {
  TempDir dir;
  for (int i = 0; i < 10; ++i) {
    const std::string folder = "top/a" + std::to_string(i);
    dir.MakeFile(folder + "/f" + std::to_string(i));
    dir.MakeFile(folder + "/sa" + std::to_string(i) + "/x");
  }
  // Names of one length, so that the blocks read at a time end at the same entries.
  for (int i = 0; i < 200; ++i)
    dir.MakeFile("top/wide/w" +
                 std::string(i < 10    ? "00"
                             : i < 100 ? "0"
                                       : "") +
                 std::to_string(i));
  dir.MakeFile("top/wide/swid/x");
  dir.MakeFile("top/zfile");
  std::vector<std::string> folders;
  for (const std::string& name : EntriesInOrder(dir / "top")) {
    if (name != "zfile") folders.push_back(name);
  }
  const std::string first = folders.front();
  const std::string grandchild = first == "wide" ? "swid" : "s" + first;
  // Entries of 4 bytes: 10 entries to a block.
  const ReadAheadBudget budget{.BytesPerFolder = 10 * (4 + 32)};

  struct Case {
    std::string what;
    std::string folder;
    int read;  // 0: the open
  };
  const Case cases[] = {
      {"the start folder's open", "top", 0},
      {"the start folder's first read", "top", 1},
      {"the first folder's open", first, 0},
      {"the first folder's first read", first, 1},
      {"the first folder below it", grandchild, 0},
      {"a folder in the middle, open", folders[folders.size() / 2], 0},
      {"a folder in the middle, first read", folders[folders.size() / 2], 1},
      {"a late folder's open", folders.back(), 0},
      {"the rest of a wide folder", "wide", 151},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what + " (" + c.folder + ")");
    const ControlValues controls = DefaultControls(dir / "top", dir / "result.txt");
    std::remove((dir / "result.txt").c_str());
    // What the walk reading for itself (in blocks of the same size) lists when the abort comes
    // at that call.
    std::uint64_t linesThen = 0;
    std::string expected;
    if (c.read > 0 || c.folder != "top") {
      RecordingHost host;
      ListingRun run(host, 128);
      HeldUpFolders failing(c.folder, c.read, true, [&] {
        linesThen = run.LinesWritten();
        run.ButtonAbortClick();
      });
      run.SetJobs(1, budget);
      run.SetSystem(failing);
      ASSERT_EQ(run.ButtonStartClick(controls), RunOutcome::Aborted);
      expected = ReadFile(dir / "result.txt");
      std::remove((dir / "result.txt").c_str());
    }
    const std::string failures = RunInChild({}, [&](ChildChecks& check) {
      HeldUpFolders stuck(c.folder, c.read);
      RecordingHost host;
      ListingRun run(host, 128);
      run.SetJobs(4, budget);
      run.SetSystem(stuck);
      host.OnDispatch = [&](int) {
        if (run.LinesWritten() == linesThen && stuck.IsStuck()) run.ButtonAbortClick();
      };
      const std::vector<std::string> descriptors = OpenDescriptors();
      const RunOutcome outcome = run.ButtonStartClick(controls);
      check.True(outcome == RunOutcome::Aborted, "the run was not aborted");
      check.True(ReadAheadThreadsRunning() > 0, "the run waited for the thread in the system");
      if (c.read == 0 && c.folder == "top") {
        // Aborted before the listing began: the result file is not touched. The buttons
        // switched while the run waited, so that Abort could end it.
        check.True(!FileExists(dir / "result.txt"), "the result file was made");
        check.True(host.Events ==
                       std::vector<std::string>{"abort:on", "start:off", "abort:off", "start:on"},
                   "the buttons did not switch around the wait");
      } else {
        check.Equal(ReadFile(dir / "result.txt"), expected, "listing");
      }
      stuck.Release();
      while (ReadAheadThreadsRunning() > 0) std::this_thread::yield();
      check.True(OpenDescriptors() == descriptors, "a descriptor was left open");
    });
    EXPECT_EQ(failures, "");
  }
}

// Real limits on threads, as a user may set them: the program lists with the threads it
// gets, down to none, and never ends for want of them. The child without root's rights
// starts a copy of the program in a folder of its own.
TEST(ThreadLimitTest, ProgramListsWithTheThreadsItGets) {
  NobodysDir dir;
  MakeTree(dir);
  const std::string cli = dir.CopyOfCli();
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
    const CliRun run = RunCliChild({"-o", "result.txt", "top"}, dir.Path(), limit.set, cli);
    EXPECT_EQ(run.ExitStatus, 0) << run.Err;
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

// A program started with descriptors open already, and a low limit: 60 inherited, 320 at
// most (prlimit --nofile=320). Reading ahead counts what is open at the start and lists the
// 240 levels of folders with their side folders as the walk alone does.
TEST(InheritedDescriptorsTest, ReadingAheadListsWhatTheWalkAloneLists) {
  TempDir dir;
  const std::string top = dir.MakeDir("top");
  int folder = open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);
  for (int level = 0; level < 240; ++level) {
    for (const char* side : {"s0", "s1"}) {
      ASSERT_EQ(mkdirat(folder, side, 0755), 0);
      const int sideFolder = openat(folder, side, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      ASSERT_GE(sideFolder, 0);
      close(openat(sideFolder, "x", O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
      close(sideFolder);
    }
    ASSERT_EQ(mkdirat(folder, "d", 0755), 0);
    const int next = openat(folder, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    close(folder);
    folder = next;
    ASSERT_GE(folder, 0);
  }
  close(folder);
  const auto inheritAndLimit = [] {
    for (int i = 0; i < 60; ++i) {
      if (open("/dev/null", O_RDONLY) < 0) return false;
    }
    const rlimit limit{320, 320};
    return setrlimit(RLIMIT_NOFILE, &limit) == 0;
  };
  const CliRun alone =
      RunCliChild({"-j", "1", "-o", "alone.txt", "top"}, dir.Path(), inheritAndLimit);
  ASSERT_EQ(alone.ExitStatus, 0) << alone.Err;
  const std::string reference = ReadFile(dir / "alone.txt");
  for (const char* jobs : {"2", "32", "64"}) {
    SCOPED_TRACE(std::string("-j ") + jobs);
    const CliRun ahead =
        RunCliChild({"-j", jobs, "-o", "ahead.txt", "top"}, dir.Path(), inheritAndLimit);
    EXPECT_EQ(ahead.ExitStatus, 0) << ahead.Err;
    EXPECT_EQ(ReadFile(dir / "ahead.txt"), reference);
  }
  RemoveTree(top);
}

}  // namespace
}  // namespace kestrune::test
