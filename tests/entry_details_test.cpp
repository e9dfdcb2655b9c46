// What an entry carries beyond its name and its type: read where its folder is read, only
// when a run asks for it, and the same through reading ahead, with threads or without, sorted
// or not.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <map>
#include <string>

#include "listing/name_order.h"
#include "listing/read_ahead.h"
#include "test_support.h"

namespace kestrune {
namespace {

using test::TempDir;

struct Details {
  bool Known = false;
  std::uint64_t Size = 0;
  std::int64_t Modified = 0;
};

// The entries of `folder` by name, and those of its subfolder "sub" under "sub/".
std::map<std::string, Details> Read(Folder& folder) {
  std::map<std::string, Details> read;
  FolderEntry entry;
  FolderEntry sub;
  bool hasSub = false;
  while (folder.Next(entry)) {
    read[entry.Name] = {entry.HasDetails, entry.Size, entry.Modified};
    if (entry.Name == "sub") {
      sub = entry;
      hasSub = true;
    }
  }
  EXPECT_TRUE(hasSub);
  if (!hasSub) return read;
  const std::unique_ptr<Folder> below = folder.OpenChild(sub);
  while (below->Next(entry))
    read["sub/" + entry.Name] = {entry.HasDetails, entry.Size, entry.Modified};
  return read;
}

TEST(EntryDetailsTest, SizesAndTimesComeWhenAskedAndOnlyThen) {
  TempDir dir;
  dir.MakeFile("top/empty");
  dir.MakeFile("top/five", "12345");
  dir.MakeFile("top/big", std::string(70'000, 'x'));
  dir.MakeFile("top/sub/three", "abc");
  const std::map<std::string, std::uint64_t> sizes = {
      {"empty", 0}, {"five", 5}, {"big", 70'000}, {"sub/three", 3}};
  const std::int64_t now = std::time(nullptr);

  struct Way {
    const char* What;
    unsigned Jobs;  // 0: the system's folders themselves
    bool Sorted;
  };
  const Way ways[] = {{"the system's folders", 0, false},
                      {"one folder at a time", 1, false},
                      {"read ahead", 4, false},
                      {"read ahead, in name order", 4, true}};
  for (const Way& way : ways) {
    for (const bool asked : {false, true}) {
      SCOPED_TRACE(std::string(way.What) + (asked ? ", details asked for" : ""));
      const EntryWants wants{.Size = asked, .Times = asked};
      std::map<std::string, Details> read;
      if (way.Jobs == 0) {
        read = Read(*SystemFolders().OpenStart(dir / "top", wants));
      } else {
        ReadAheadHooks hooks;
        if (way.Sorted) hooks.Order = OrderOf({.Key = SortKey::Name});
        ReadAhead ahead(SystemFolders(), way.Jobs, 255, {}, std::move(hooks));
        read = Read(*ahead.OpenStart(dir / "top", wants));
      }
      ASSERT_EQ(read.size(), 5u);
      for (const auto& [name, details] : read) {
        SCOPED_TRACE(name);
        EXPECT_EQ(details.Known, asked);
        if (!asked || name == "sub") continue;
        EXPECT_EQ(details.Size, sizes.at(name));
        // Made just now: the clocks of the file system and of the program agree to a day.
        EXPECT_LT(std::abs(details.Modified - now), 24 * 60 * 60);
      }
    }
  }
}

}  // namespace
}  // namespace kestrune
