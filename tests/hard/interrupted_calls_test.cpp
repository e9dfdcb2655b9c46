// Calls of the folder reading that a signal interrupts are made again: the listing is the same
// as without interruptions, with and without reading ahead.
#include <gtest/gtest.h>

#include <cstdlib>

#include "hard_support.h"

namespace kestrune::test {
namespace {

TEST(InterruptedCallsTest, EveryInterruptedCallIsMadeAgain) {
  TempDir dir;
  dir.MakeFile("top/a/b/c/file");
  dir.MakeFile("top/a/.hidden");
  dir.MakeFile("top/d/e");
  dir.MakeDir("top/d/empty");
  dir.MakeLink("top/link-to-folder", "a");
  dir.MakeLink("top/d/link-to-file", "e");
  dir.MakeLink("top/dangling", "nowhere");
  const ProgramResult reference = RunCli({"-j", "1", "-o", "-", "top"}, dir.Path());
  ASSERT_EQ(reference.ExitStatus, 0);
  // The link to a folder is listed as a folder (no ">"), which only fstatat tells.
  ASSERT_NE(reference.Out.find("---link-to-folder"), std::string::npos) << reference.Out;
  ASSERT_EQ(reference.Out.find(">link-to-folder"), std::string::npos) << reference.Out;

  for (const char* jobs : {"1", "4"}) {
    SCOPED_TRACE(std::string("-j ") + jobs);
    const std::string count = dir / "interrupted.txt";
    const CliRun cli = RunCliChild({"-j", jobs, "-o", "result.txt", "top"}, dir.Path(), [&] {
      // The sanitizers' run-time wants to come first; the stand-in comes before it here.
      const char* options = getenv("ASAN_OPTIONS");
      const std::string sanitizers = options != nullptr ? options : "";
      return setenv("LD_PRELOAD", KESTRUNE_INTERRUPTED_CALLS_LIBRARY, 1) == 0 &&
             setenv("KESTRUNE_INTERRUPTED_CALLS", count.c_str(), 1) == 0 &&
             setenv("ASAN_OPTIONS", (sanitizers + ":verify_asan_link_order=0").c_str(), 1) == 0;
    });
    EXPECT_EQ(cli.ExitStatus, 0) << cli.Err;
    EXPECT_EQ(ReadFile(dir / "result.txt"), reference.Out);
    EXPECT_GT(std::atol(ReadFile(count).c_str()), 0) << "no call was interrupted";
  }
}

}  // namespace
}  // namespace kestrune::test
