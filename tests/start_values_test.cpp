#include "listing/start_values.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/path.h"
#include "test_support.h"

namespace kestrune {
namespace {

struct Case {
  std::vector<const char*> argv;  // without the program's name
  const char* startDir;           // nullptr: the current folder
  const char* maxLevel;
};

TEST(StartValuesTest, FieldTextsFromArguments) {
  const Case cases[] = {
      {{}, nullptr, "255"},
      {{"rel/dir"}, "rel/dir", "255"},              // unchanged: relative
      {{"/no/such/dir/"}, "/no/such/dir/", "255"},  // nonexistent, trailing "/"
      {{"/data", "7"}, "/data", "7"},
      {{"/data", "007"}, "/data", "7"},
      {{"/data", "0"}, "/data", "0"},  // shown; a run refuses it
      {{"/data", "$1F"}, "/data", "31"},
      {{"/data", "x1F"}, "/data", "31"},
      {{"/data", "0x1F"}, "/data", "31"},
      {{"/data", " 12"}, "/data", "12"},
      {{"/data", "12 "}, "/data", "255"},
      {{"/data", "12abc"}, "/data", "255"},
      {{"/data", "1.5"}, "/data", "255"},
      {{"/data", "-"}, "/data", "255"},
      {{"/data", "+$1F"}, "/data", "255"},
      {{"/data", "-1"}, "/data", "-1"},  // a valid integer out of range is shown
      {{"/data", "300"}, "/data", "300"},
      {{"", "5"}, "5", "255"},  // an empty argument takes no position
      {{"/a", "", "9"}, "/a", "9"},
      {{"/a", "3", "extra", "more"}, "/a", "3"},  // further arguments are ignored
      {{"Work Files/Data"}, "Work Files/Data", "255"},
  };
  const std::string current = std::filesystem::current_path().string();
  for (const Case& c : cases) {
    std::vector<const char*> argv = {"kestrune"};
    argv.insert(argv.end(), c.argv.begin(), c.argv.end());
    const StartValues values =
        StartValuesFromArguments(ProgramArguments(static_cast<int>(argv.size()), argv.data()));
    EXPECT_EQ(values.StartDir, c.startDir ? c.startDir : current) << testing::PrintToString(c.argv);
    EXPECT_EQ(values.MaxLevel, c.maxLevel) << testing::PrintToString(c.argv);
  }
}

TEST(StartValuesTest, CurrentFolderOfTheRootKeepsItsSlash) {
  const std::filesystem::path before = std::filesystem::current_path();
  // "/", or the drive's root such as "C:\\".
  const std::filesystem::path root = before.root_path();
  std::filesystem::current_path(root);
  const std::string current = CurrentFolder();
  std::filesystem::current_path(before);
  const std::u8string expected = root.u8string();
  EXPECT_EQ(current, std::string(expected.begin(), expected.end()));
  EXPECT_EQ(current.back(), kPathSeparator);
}

TEST(StartValuesTest, CurrentFolderHasNoSeparatorAtItsEnd) {
  test::TempDir dir;
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(test::PathOf(dir.MakeDir("here")));
  const std::string current = CurrentFolder();
  std::filesystem::current_path(before);
  EXPECT_EQ(std::filesystem::equivalent(test::PathOf(current), test::PathOf(dir / "here")), true);
  EXPECT_NE(current.back(), kPathSeparator);
}

}  // namespace
}  // namespace kestrune
