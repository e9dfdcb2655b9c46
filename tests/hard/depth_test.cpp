// Chains of folders deeper than the depth limit and longer than any path may be: listed to
// the limit in both views, with every folder closed again.
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "hard_support.h"

namespace kestrune::test {
namespace {

// 27 bytes a level: 255 levels make a path of about 6900 bytes.
const std::string kName = "a-folder-with-a-longer-name";

class DepthTest : public ::testing::Test {
 protected:
  ~DepthTest() override { RemoveTree(m_dir / "chain"); }

  std::string Start() const { return m_dir / "chain"; }

  // Runs `controls` and checks what every run must leave: no message, Level 0, no
  // descriptor left open. Returns the listing's lines.
  // The same in every way of reading.
  std::vector<std::string> Run(ControlValues controls) {
    controls.ResultFile = m_dir / "result.txt";
    std::vector<std::string> first;
    for (const Reading& reading : Readings()) {
      SCOPED_TRACE(reading.What);
      RecordingHost host;
      ListingRun run(host, 128);
      run.SetJobs(reading.Jobs, reading.Budget);
      const std::vector<std::string> before = OpenDescriptors();
      EXPECT_EQ(run.ButtonStartClick(controls), RunOutcome::Listed);
      EXPECT_TRUE(host.ErrorBoxes.empty() && host.Messages.empty());
      EXPECT_EQ(run.State().Level, 0);
      EXPECT_EQ(OpenDescriptors(), before);
      std::vector<std::string> lines = SplitCrLf(ReadFile(controls.ResultFile));
      if (&reading == &Readings().front())
        first = std::move(lines);
      else
        EXPECT_EQ(lines, first);
    }
    return first;
  }

  // The tree: each level one folder, the last in its folder; `file` (when not empty) the
  // one entry below the deepest folder.
  std::vector<std::string> ExpectedTree(int folders, const std::string& file) const {
    std::vector<std::string> lines = {Start() + "/"};
    std::string columns;
    for (int depth = 1; depth <= folders; ++depth) {
      lines.push_back(columns + "`---" + kName);
      columns += "    ";
    }
    if (!file.empty()) lines.push_back(columns + "`--->" + file);
    return lines;
  }

  std::vector<std::string> ExpectedFlat(int folders, const std::string& file) const {
    std::vector<std::string> lines = {Start() + "/"};
    std::string path = Start();
    for (int depth = 1; depth <= folders; ++depth) {
      path += "/" + kName;
      lines.push_back(path);
    }
    if (!file.empty()) lines.push_back(path + "/" + file);
    return lines;
  }

  TempDir m_dir;
};

TEST_F(DepthTest, ChainOf255LevelsIsListedToTheBottomInBothViews) {
  // 254 folders and a file in the deepest: 255 levels of entries.
  MakeFolderChain(m_dir.MakeDir("chain"), kName, 254, "bottom.txt");
  ControlValues controls = DefaultControls(Start(), "");

  const std::vector<std::string> tree = Run(controls);
  EXPECT_EQ(tree, ExpectedTree(254, "bottom.txt"));
  ASSERT_FALSE(tree.empty());
  EXPECT_EQ(tree.back().find('`'), 254u * 4) << "254 column pieces before the connector";

  controls.View = ResultView::Flat;
  const std::vector<std::string> flat = Run(controls);
  EXPECT_EQ(flat, ExpectedFlat(254, "bottom.txt"));
  ASSERT_FALSE(flat.empty());
  EXPECT_GT(flat.back().size(), 4096u);
}

TEST_F(DepthTest, ChainOf300LevelsStopsAtTheDepthLimit) {
  MakeFolderChain(m_dir.MakeDir("chain"), kName, 300, "bottom.txt");
  ControlValues controls = DefaultControls(Start(), "");
  EXPECT_EQ(Run(controls), ExpectedTree(255, ""));

  controls.View = ResultView::Flat;
  EXPECT_EQ(Run(controls), ExpectedFlat(255, ""));

  controls.MaxLevel = "7";
  EXPECT_EQ(Run(controls), ExpectedFlat(7, ""));
}

TEST_F(DepthTest, CliListsTheDeepChainLikeTheRun) {
  MakeFolderChain(m_dir.MakeDir("chain"), kName, 300, "bottom.txt");
  for (const bool ahead : {false, true}) {
    const CliRun cli = RunCliChild(
        {ahead ? "--jobs=32" : "--jobs=1", "--flat", "-o", "result.txt", Start()}, m_dir.Path());
    EXPECT_EQ(cli.ExitStatus, 0) << cli.Err;
    EXPECT_EQ(SplitCrLf(ReadFile(m_dir / "result.txt")), ExpectedFlat(255, ""));
  }
}

// A small stack (ulimit -s): the walk to the 255th level needs about 130 KiB of it, more than
// the shell may give. Every run lists the whole chain; none overflows its stack.
TEST_F(DepthTest, CliListsTheDeepChainUnderASmallStack) {
  MakeFolderChain(m_dir.MakeDir("chain"), kName, 254, "bottom.txt");
  struct Limit {
    const char* what;
    rlim_t soft;
    rlim_t hard;
  };
  const Limit limits[] = {
      {"ulimit -s 128", 128 * 1024, 128 * 1024},
      {"ulimit -s 32", 32 * 1024, 32 * 1024},
      // A smaller one (ulimit -s 16) is not always enough for the dynamic loader itself: it
      // then dies mapping the program, before main, as it does for ls.
      {"ulimit -S -s 32", 32 * 1024, RLIM_INFINITY},
  };
  for (const Limit& limit : limits) {
    for (const char* jobs : {"-j1", "-j32"}) {
      for (const bool flat : {false, true}) {
        SCOPED_TRACE(std::string(limit.what) + " " + jobs + (flat ? " --flat" : ""));
        std::vector<std::string> arguments = {jobs, "-o", "result.txt", Start()};
        if (flat) arguments.insert(arguments.begin(), "--flat");
        const CliRun cli = RunCliChild(arguments, m_dir.Path(), [&] {
          const rlimit stack{limit.soft, limit.hard};
          return setrlimit(RLIMIT_STACK, &stack) == 0;
        });
        EXPECT_EQ(cli.ExitStatus, 0) << cli.Err;
        EXPECT_EQ(SplitCrLf(ReadFile(m_dir / "result.txt")),
                  flat ? ExpectedFlat(254, "bottom.txt") : ExpectedTree(254, "bottom.txt"));
      }
    }
  }
}

// A current folder 118 KB deep: more than a path may be long, so the system can't open it by
// its path. With no start folder named, the listing starts from "." and works; a message that
// names the long path shows only its start and its end.
TEST_F(DepthTest, CliListsACurrentFolderDeeperThanAPathMayBeLong) {
  const std::string name(200, 'n');
  constexpr int kLevels = 590;
  MakeFolderChain(m_dir.MakeDir("chain"), name, kLevels, "leaf");
  const auto enterChain = [&] {
    if (chdir("chain") != 0) return false;
    for (int i = 0; i < kLevels; ++i) {
      if (chdir(name.c_str()) != 0) return false;
    }
    return true;
  };
  const std::string result = m_dir / "result.txt";
  const CliRun cli = RunCliChild({"--lf", "-o", result}, m_dir.Path(), enterChain);
  EXPECT_EQ(cli.ExitStatus, 0) << cli.Err.substr(0, 1000);
  EXPECT_EQ(ReadFile(result), "./\n`--->leaf\n");

  std::string path = Start();
  for (int i = 0; i < kLevels; ++i) path += "/" + name;
  const CliRun named = RunCliChild({"-o", result, path}, m_dir.Path());
  EXPECT_EQ(named.ExitStatus, 2);
  EXPECT_LT(named.Err.size(), 1000u) << named.Err.substr(0, 1000);
  EXPECT_NE(named.Err.find("…" + std::string(159, 'n') + ": File name too long\n"),
            std::string::npos)
      << named.Err.substr(0, 1000);
}

// A low soft limit of open files, as `ulimit -S -n 64` leaves it: the program raises it and
// lists the chain to its bottom.
TEST_F(DepthTest, CliRaisesALowLimitOfOpenFiles) {
  if (HardOpenFileLimit() < 300) GTEST_SKIP() << "the hard limit of open files is too low";
  MakeFolderChain(m_dir.MakeDir("chain"), kName, 254, "bottom.txt");
  const CliRun cli =
      RunCliChild({"-o", "result.txt", Start()}, m_dir.Path(), [] { return LimitOpenFiles(64); });
  EXPECT_EQ(cli.ExitStatus, 0) << cli.Err;
  EXPECT_EQ(SplitCrLf(ReadFile(m_dir / "result.txt")), ExpectedTree(254, "bottom.txt"));
}

}  // namespace
}  // namespace kestrune::test
