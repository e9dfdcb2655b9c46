// Links that would make a walk loop or list a tree twice: each is listed once and none is
// followed. A start folder that is itself a link is the folder the user named.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "hard_support.h"

namespace kestrune::test {
namespace {

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

std::vector<std::string> Sorted(std::vector<std::string> lines) {
  std::sort(lines.begin(), lines.end());
  return lines;
}

class LinksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_dir.MakeFile("top/file.txt");
    m_dir.MakeDir("top/a");
    m_dir.MakeLink("top/a/up", "..");             // to the parent
    m_dir.MakeLink("top/a/self", ".");            // to itself
    m_dir.MakeLink("top/a/root", m_dir / "top");  // to the start folder, absolute
    m_dir.MakeDir("top/b");
    m_dir.MakeDir("top/c");
    m_dir.MakeLink("top/b/to-c", "../c");  // b and c lead to each other
    m_dir.MakeLink("top/c/to-b", "../b");
    m_dir.MakeLink("top/dangling", "no-such-entry");
    m_dir.MakeLink("top/file-link", "file.txt");
  }

  // The flat list with folders in capitals: a link to a folder is shown as a folder, the
  // others as files, and nothing below a link.
  std::vector<std::string> ExpectedFlat(const std::string& start) const {
    const std::string top = Upper(start) + "/";
    return Sorted({top, top + "file.txt", top + "A", top + "A/UP", top + "A/SELF", top + "A/ROOT",
                   top + "B", top + "B/TO-C", top + "C", top + "C/TO-B", top + "dangling",
                   top + "file-link"});
  }

  static ControlValues FlatUpper(const std::string& start, const std::string& result) {
    ControlValues controls = DefaultControls(start, result);
    controls.View = ResultView::Flat;
    controls.DirsUpper = true;
    return controls;
  }

  TempDir m_dir;
};

TEST_F(LinksTest, EachLinkIsListedOnceAndNoneIsFollowed) {
  const std::string result = m_dir / "result.txt";
  for (const Reading& reading : Readings()) {
    SCOPED_TRACE(reading.What);
    const std::string failures = RunInChild({}, [&](ChildChecks& check) {
      RecordingHost host;
      ListingRun run(host, 128);
      run.SetJobs(reading.Jobs, reading.Budget);
      const std::vector<std::string> before = OpenDescriptors();
      check.True(run.ButtonStartClick(FlatUpper(m_dir / "top", result)) == RunOutcome::Listed,
                 "the run did not list");
      check.Equal(host.Dispatches, 11, "entries walked");
      check.True(OpenDescriptors() == before, "a descriptor was left open");
    });
    ASSERT_EQ(failures, "");
    EXPECT_EQ(Sorted(SplitCrLf(ReadFile(result))), ExpectedFlat(m_dir / "top"));
  }

  const CliRun cli = RunCliChild({"--flat", "--dirs-upper", "-o", result, "top"}, m_dir.Path());
  EXPECT_EQ(cli.ExitStatus, 0) << cli.Err;
  EXPECT_EQ(Sorted(SplitCrLf(ReadFile(result))), ExpectedFlat("top"));
}

TEST_F(LinksTest, StartFolderThatIsALinkIsListed) {
  m_dir.MakeLink("start", "top");
  for (const std::string& start : {m_dir / "start", m_dir / "start/"}) {
    SCOPED_TRACE(start);
    RecordingHost host;
    ListingRun run(host, 128);
    ASSERT_EQ(run.ButtonStartClick(FlatUpper(start, m_dir / "result.txt")), RunOutcome::Listed);
    EXPECT_EQ(Sorted(SplitCrLf(ReadFile(m_dir / "result.txt"))), ExpectedFlat(m_dir / "start"));
  }
}

}  // namespace
}  // namespace kestrune::test
