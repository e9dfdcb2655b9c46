// The real kestrune-cli: exit status, messages and output.
#include <gtest/gtest.h>

#include "app/cli_options.h"
#include "test_support.h"

namespace kestrune {
namespace {

using test::CrLfLines;
using test::ReadFile;
using test::RunCli;
using test::TempDir;

class CliTest : public testing::Test {
 protected:
  CliTest() { m_dir.MakeFile("top/sub/File.TXT"); }
  TempDir m_dir;
};

TEST_F(CliTest, WritesTheDefaultResultFileInTheCurrentFolder) {
  const test::ProgramResult result = RunCli({}, m_dir / "top");
  EXPECT_EQ(result.ExitStatus, 0);
  EXPECT_EQ(result.Err, "");
  EXPECT_EQ(ReadFile(m_dir / "top/DirTree.txt"),
            CrLfLines({m_dir / "top/", "|---sub", "|   `--->File.TXT", "`--->DirTree.txt"}));
}

TEST_F(CliTest, OptionsReachTheListing) {
  const test::ProgramResult result =
      RunCli({"-o", "-", "--flat", "--files-only", "--files-lower", "", "top", "2"}, m_dir.Path());
  EXPECT_EQ(result.ExitStatus, 0);
  EXPECT_EQ(result.Out, CrLfLines({"top/sub/file.txt"}));

  const test::ProgramResult tree =
      RunCli({"--output=", "--prefix=", "--dirs-upper", "--", "top"}, m_dir.Path());
  EXPECT_EQ(tree.Out, CrLfLines({"TOP/", "`---SUB", "    `---File.TXT"}));
}

TEST_F(CliTest, ExitStatusAndMessages) {
  struct Case {
    std::vector<std::string> arguments;
    int status;
    const char* err;  // what standard error starts with
  };
  const Case cases[] = {
      {{"top", "0"},
       2,
       "kestrune-cli: Уровень погружения в дерево должен быть целым числом в интервале 1..255!\n"},
      {{"top", "abc"}, 2, "kestrune-cli: Уровень погружения"},
      {{"-o", "no/such/dir/x", "top"},
       2,
       "kestrune-cli: Не могу открыть файл-результат на запись!\n"},
      {{"-o", "/dev/full", "top"}, 1, "kestrune-cli: Ошибка записи\n"},
      {{"--bogus"}, 2, "kestrune-cli: неизвестный параметр \"--bogus\""},
      {{"-o"}, 2, "kestrune-cli: параметру \"-o\" нужно значение"},
      {{"--flat=yes"}, 2, "kestrune-cli: параметр \"--flat\" не принимает значения"},
      {{"top", "3", "extra"}, 2, "kestrune-cli: лишний аргумент \"extra\""},
  };
  for (const Case& c : cases) {
    const test::ProgramResult result = RunCli(c.arguments, m_dir.Path());
    EXPECT_EQ(result.ExitStatus, c.status) << testing::PrintToString(c.arguments);
    EXPECT_EQ(result.Err.substr(0, std::string(c.err).size()), c.err)
        << testing::PrintToString(c.arguments);
  }
  EXPECT_FALSE(test::FileExists(m_dir / "DirTree.txt"));
}

TEST_F(CliTest, HelpAndVersion) {
  const test::ProgramResult help = RunCli({"--help"});
  EXPECT_EQ(help.ExitStatus, 0);
  EXPECT_EQ(help.Out, kCliUsage);
  const test::ProgramResult version = RunCli({"--version"});
  EXPECT_EQ(version.ExitStatus, 0);
  EXPECT_EQ(version.Out, "kestrune-cli 1.2\n");
}

}  // namespace
}  // namespace kestrune
