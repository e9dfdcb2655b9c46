// A folder of 200,000 entries is listed in the file system's order, as the entries come,
// with memory that does not grow with the folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "hard_support.h"

namespace kestrune::test {
namespace {

// Fills `folder` with `count` names of a few empty files (hard links, within the link
// count a file system allows, so that few inodes are spent).
void FillWithLinks(const std::string& folder, int count) {
  constexpr int kLinksPerFile = 50000;
  std::string file;
  char name[32];
  for (int i = 0; i < count; ++i) {
    std::snprintf(name, sizeof name, "/e%06d", i);
    if (i % kLinksPerFile == 0) {
      file = folder + name;
      const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
      ASSERT_GE(fd, 0) << name;
      close(fd);
    } else {
      ASSERT_EQ(link(file.c_str(), (folder + name).c_str()), 0) << name;
    }
  }
}

// The start folder holds the one folder "inside", which holds the files.
std::vector<std::string> ExpectedTree(const std::string& start, const std::string& folder) {
  const std::vector<std::string> entries = EntriesInOrder(folder);
  std::vector<std::string> lines = {start + "/", "`---inside"};
  lines.reserve(entries.size() + 2);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    lines.push_back((i + 1 < entries.size() ? "    |--->" : "    `--->") + entries[i]);
  }
  return lines;
}

void ExpectFlatMemory(const CliRun& narrow, const CliRun& wide) {
  // Keeping the 180,000 more names would cost well over 5 MiB; the walk may differ by
  // allocator noise only.
  const long marginKiB = 3 * 1024;
  EXPECT_LT(wide.MaxRssKiB, narrow.MaxRssKiB + marginKiB)
      << "peak memory " << narrow.MaxRssKiB << " KiB for 20,000 entries, " << wide.MaxRssKiB
      << " KiB for 200,000";
  std::printf("peak memory: %ld KiB for 20,000 entries, %ld KiB for 200,000\n", narrow.MaxRssKiB,
              wide.MaxRssKiB);
}

TEST(WidthTest, WideFolderIsListedInStreamingOrderWithFlatMemory) {
#if defined(__SANITIZE_THREAD__)
  // ThreadSanitizer keeps a history of each thread's accesses, which grows as the thread
  // runs up to its cap: with the least history, what is measured is the program's memory.
  const char* options = std::getenv("TSAN_OPTIONS");
  setenv("TSAN_OPTIONS", (std::string(options ? options : "") + " history_size=0").c_str(), 1);
#endif
  TempDir dir;
  FillWithLinks(dir.MakeDir("narrow/inside"), 20000);
  FillWithLinks(dir.MakeDir("wide/inside"), 200000);

  for (const bool ahead : {false, true}) {
    SCOPED_TRACE(ahead ? "read ahead" : "one folder at a time");
    const std::string jobs = ahead ? "--jobs=32" : "--jobs=1";
    const CliRun narrow = RunCliChild({jobs, "-o", "narrow.txt", "narrow"}, dir.Path());
    const CliRun wide = RunCliChild({jobs, "-o", "wide.txt", "wide"}, dir.Path());
    ASSERT_EQ(narrow.ExitStatus, 0) << narrow.Err;
    ASSERT_EQ(wide.ExitStatus, 0) << wide.Err;
    EXPECT_EQ(SplitCrLf(ReadFile(dir / "wide.txt")), ExpectedTree("wide", dir / "wide/inside"));
    ExpectFlatMemory(narrow, wide);
  }
}

}  // namespace
}  // namespace kestrune::test
