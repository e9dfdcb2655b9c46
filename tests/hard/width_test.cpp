// A folder of 200,000 entries is listed in the file system's order, as the entries come,
// with memory that does not grow with the folder.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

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

std::vector<std::string> ExpectedTree(const std::string& start, const std::string& folder) {
  const std::vector<std::string> entries = EntriesInOrder(folder);
  std::vector<std::string> lines = {start + "/"};
  lines.reserve(entries.size() + 1);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    lines.push_back((i + 1 < entries.size() ? "|--->" : "`--->") + entries[i]);
  }
  return lines;
}

TEST(WidthTest, WideFolderIsListedInStreamingOrderWithFlatMemory) {
  TempDir dir;
  FillWithLinks(dir.MakeDir("narrow"), 20000);
  FillWithLinks(dir.MakeDir("wide"), 200000);

  const CliRun narrow = RunCliChild({"-o", "narrow.txt", "narrow"}, dir.Path());
  const CliRun wide = RunCliChild({"-o", "wide.txt", "wide"}, dir.Path());
  ASSERT_EQ(narrow.ExitStatus, 0) << narrow.Err;
  ASSERT_EQ(wide.ExitStatus, 0) << wide.Err;
  EXPECT_EQ(SplitCrLf(ReadFile(dir / "wide.txt")), ExpectedTree("wide", dir / "wide"));

  // Keeping the 180,000 more names would cost well over 5 MiB; the walk may differ by
  // allocator noise only.
  const long marginKiB = 3 * 1024;
  EXPECT_LT(wide.MaxRssKiB, narrow.MaxRssKiB + marginKiB)
      << "peak memory " << narrow.MaxRssKiB << " KiB for 20,000 entries, " << wide.MaxRssKiB
      << " KiB for 200,000";
  std::printf("peak memory: %ld KiB for 20,000 entries, %ld KiB for 200,000\n",
              narrow.MaxRssKiB, wide.MaxRssKiB);
}

}  // namespace
}  // namespace kestrune::test
