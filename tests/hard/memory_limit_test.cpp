// kestrune-cli under a limit on its address space (ulimit -v): whatever the limit, the
// number of jobs and the view, a run either lists the tree whole or ends with one message,
// status 1 and the lines written so far; it never dies.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "hard_support.h"

namespace kestrune::test {
namespace {

// 400 folders of 100 files on two levels and one folder of 20,000 (which --sort=name holds
// whole): 60,000 entries, a listing of a few MB.
void MakeBigTree(const TempDir& dir) {
  const std::string name = "a-file-name-of-some-length-";
  for (int a = 0; a < 20; ++a) {
    for (int b = 0; b < 20; ++b) {
      const std::string folder = "top/folder-" + std::to_string(a) + "/sub-" + std::to_string(b);
      dir.MakeDir(folder);
      for (int c = 0; c < 100; ++c) dir.MakeFile(folder + "/" + name + std::to_string(c));
    }
  }
  dir.MakeDir("top/wide");
  for (int c = 0; c < 20'000; ++c) dir.MakeFile("top/wide/" + name + std::to_string(c));
}

TEST(MemoryLimitTest, ListsWholeOrEndsWithTheLinesSoFarAndOneMessage) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer reserves terabytes of address space: the program can't start "
                  "under a limit on it";
#endif
  TempDir dir;
  MakeBigTree(dir);
  struct View {
    const char* what;
    std::vector<std::string> arguments;
  };
  const View views[] = {
      {"tree", {}},
      {"flat", {"--flat"}},
      {"tree in name order", {"--sort=name"}},
      {"flat in name order", {"--flat", "--sort=name"}},
  };
  // Megabytes: from where the program barely starts to where nothing runs short.
  const long limits[] = {8, 10, 12, 14, 16, 18, 20, 24, 28, 32, 48, 80, 140, 300};
  int whole = 0;
  int ended = 0;
  for (const View& view : views) {
    SCOPED_TRACE(view.what);
    std::vector<std::string> arguments = view.arguments;
    arguments.insert(arguments.end(), {"-j", "1", "-o", "reference.txt", "top"});
    ASSERT_EQ(RunCliChild(arguments, dir.Path()).ExitStatus, 0);
    const std::string reference = ReadFile(dir / "reference.txt");
    const std::string header = reference.substr(0, reference.find('\n') + 1);
    // Where the walk alone lists the tree whole, so do the threads: short of memory, reading
    // ahead ends and gives back what it holds, their stacks too, and the walk reads on alone.
    std::vector<long> wholeAlone;
    for (const char* jobs : {"1", "32", "64"}) {
      for (const long megabytes : limits) {
        SCOPED_TRACE(std::string("-j ") + jobs + ", " + std::to_string(megabytes) + " MB");
        arguments = view.arguments;
        arguments.insert(arguments.end(), {"-j", jobs, "-o", "result.txt", "top"});
        std::filesystem::remove(PathOf(dir / "result.txt"));
        const CliRun cli = RunCliChild(arguments, dir.Path(), [&] {
          const rlim_t bytes = static_cast<rlim_t>(megabytes) * 1'000'000;
          const rlimit limit{bytes, bytes};
          return setrlimit(RLIMIT_AS, &limit) == 0;
        });
        const std::string result = ReadFile(dir / "result.txt");
        const bool alone = std::string(jobs) == "1";
        if (alone && cli.ExitStatus == 0) wholeAlone.push_back(megabytes);
        // What the threads held comes back, but for what their blocks left of the heap in
        // pieces: a folder read whole to be sorted may cost up to a step of the limits more.
        const bool wholeWithRoom =
            std::ranges::count(wholeAlone, megabytes) > 0 &&
            (megabytes == limits[0] ||
             std::ranges::any_of(wholeAlone, [&](long m) { return m <= megabytes - 2; }));
        if (!alone && wholeWithRoom) {
          EXPECT_EQ(cli.ExitStatus, 0) << "listed whole by the walk alone: " << cli.Err;
        }
        if (cli.ExitStatus == 0) {
          ++whole;
          EXPECT_EQ(cli.Err, "");
          EXPECT_TRUE(result == reference)
              << "a listing of " << result.size() << " bytes instead of " << reference.size();
          continue;
        }
        ++ended;
        if (cli.ExitStatus != 1) {
          ADD_FAILURE() << "status " << cli.ExitStatus << ": " << cli.Err;
          continue;
        }
        EXPECT_TRUE(cli.Err.find("out of memory") != std::string::npos ||
                    cli.Err.find("Cannot allocate memory") != std::string::npos)
            << cli.Err;
        EXPECT_EQ(std::count(cli.Err.begin(), cli.Err.end(), '\n'), 1) << cli.Err;
        if (cli.Err == "kestrune-cli: out of memory\n") {
          // Short of memory before the result file was opened (it is left alone), or even
          // for the message that names it: what the file holds is the listing's beginning.
          EXPECT_TRUE(reference.starts_with(result))
              << "the " << result.size() << " bytes written are not the listing's beginning";
          continue;
        }
        // The header always fits; what follows it is the listing's beginning.
        EXPECT_GE(result.size(), header.size());
        EXPECT_TRUE(reference.starts_with(result))
            << "the " << result.size() << " bytes written are not the listing's beginning";
      }
    }
  }
  // What the limits gave, for whoever reads the log.
  std::cout << "listed whole: " << whole << " runs, ended for want of memory: " << ended
            << " runs\n";
}

// `listing` with every size field of --du blanked: a total of a run cut short counts only
// what was listed.
std::string WithoutSizes(const std::string& listing) {
  std::string text;
  std::size_t from = 0;
  for (std::size_t open; (open = listing.find("[", from)) != std::string::npos;) {
    const std::size_t close = listing.find("]", open);
    if (close == std::string::npos) break;
    text += listing.substr(from, open + 1 - from);
    from = close;
  }
  return text + listing.substr(from);
}

// --du to a FIFO holds the listing back in a temporary file: short of memory, what was
// listed still reaches the FIFO, from the header to a whole line.
TEST(MemoryLimitTest, FolderTotalsHeldBackReachTheOutputShortOfMemory) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer reserves terabytes of address space: the program can't start "
                  "under a limit on it";
#endif
  TempDir dir;
  MakeBigTree(dir);
  ASSERT_EQ(
      RunCliChild({"--du", "--sort=name", "-j", "1", "-o", "reference.txt", "top"}, dir.Path())
          .ExitStatus,
      0);
  const std::string reference = WithoutSizes(ReadFile(dir / "reference.txt"));
  const std::string header = reference.substr(0, reference.find('\n') + 1);
  const std::string fifo = dir / "fifo";
  ASSERT_TRUE(MakeFifo(fifo));
  int ended = 0;
  for (const long megabytes : {12, 14, 16, 20, 24, 32, 300}) {
    SCOPED_TRACE(std::to_string(megabytes) + " MB");
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    std::atomic<bool> done = false;
    std::string result;
    std::thread reading([&] {
      char block[65536];
      for (bool last = false; !last;) {
        last = done;
        for (ssize_t n; (n = read(reader, block, sizeof block)) > 0;) result.append(block, n);
        if (!last) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
    const CliRun cli =
        RunCliChild({"--du", "--sort=name", "-j", "64", "-o", fifo, "top"}, dir.Path(), [&] {
          const rlim_t bytes = static_cast<rlim_t>(megabytes) * 1'000'000;
          const rlimit limit{bytes, bytes};
          return setrlimit(RLIMIT_AS, &limit) == 0;
        });
    done = true;
    reading.join();
    close(reader);
    if (cli.ExitStatus == 0) {
      EXPECT_EQ(cli.Err, "");
      EXPECT_TRUE(WithoutSizes(result) == reference) << result.size() << " bytes";
      continue;
    }
    ++ended;
    ASSERT_EQ(cli.ExitStatus, 1) << cli.Err;
    EXPECT_EQ(std::count(cli.Err.begin(), cli.Err.end(), '\n'), 1) << cli.Err;
    // Short of memory before the listing began, nothing comes; else its beginning.
    if (result.empty()) continue;
    EXPECT_TRUE(result.starts_with(header));
    EXPECT_TRUE(result.ends_with("\r\n"));
    EXPECT_TRUE(reference.starts_with(WithoutSizes(result)))
        << "the " << result.size() << " bytes copied are not the listing's beginning";
  }
  std::cout << "ended for want of memory: " << ended << " of 7 runs\n";
}

}  // namespace
}  // namespace kestrune::test
