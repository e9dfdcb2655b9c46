// The real kestrune-cli choosing what it lists: patterns, the rules of git, hidden entries,
// a limit of entries, folders pruned. The same on Linux and Windows.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace kestrune {
namespace {

using test::DefaultControls;
using test::Native;
using test::PassingFolder;
using test::RecordingHost;
using test::RunCli;
using test::TempDir;

// A flat list with its entry lines in the order of their bytes: name order differs with
// the user's collation (and the system's order with the file system).
std::string Sorted(const std::string& text) {
  std::istringstream stream(text);
  std::vector<std::string> lines;
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  if (!lines.empty()) std::sort(lines.begin() + 1, lines.end());
  std::string sorted;
  for (const std::string& line : lines) sorted += line + "\n";
  return sorted;
}

// The flat list of "top" with its header line, each "/" as the system writes it.
std::string Lines(const std::vector<std::string>& lines) {
  std::string text = Native("top/") + "\n";
  for (const std::string& line : lines) text += Native(line) + "\n";
  return Sorted(text);
}

class SelectionTest : public testing::Test {
 protected:
  SelectionTest() {
    for (const char* file : {"top/main.c", "top/main.o", "top/readme.txt", "top/src/a.c",
                             "top/src/a.o", "top/src/gen/g.c", "top/src/gen/g.h", "top/doc/x.TXT",
                             "top/build/out.c", "top/empty/sub/none.o"}) {
      m_dir.MakeFile(file);
    }
  }

  // The flat list of "top" in name order with `options`.
  test::ProgramResult List(std::vector<std::string> options, const std::string& jobs = "1") {
    std::vector<std::string> arguments = {"--utf8", "--lf", "--sort=name", "-j", jobs, "-o", "-"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    arguments.push_back("top");
    return RunCli(arguments, m_dir.Path());
  }

  TempDir m_dir;
};

TEST_F(SelectionTest, PatternsChooseTheEntries) {
  struct Case {
    std::vector<std::string> options;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      // A folder whose name matches is not entered; a file matching is not listed.
      {{"-I", "*.o|gen", "--exclude=build"},
       {"top/readme.txt", "top/doc", "top/doc/x.TXT", "top/empty", "top/empty/sub", "top/main.c",
        "top/src", "top/src/a.c"}},
      // Only the files that match one pattern; folders as ever.
      {{"-P", "*.c", "--include=*.h"},
       {"top/build", "top/build/out.c", "top/doc", "top/empty", "top/empty/sub", "top/main.c",
        "top/src", "top/src/a.c", "top/src/gen", "top/src/gen/g.c", "top/src/gen/g.h"}},
      // A "/" makes it a pattern of the path below the start folder; "**" any folders.
      {{"-P", "src/*.c", "-I", "**/gen", "-I", "empty/**"},
       {"top/build", "top/doc", "top/empty", "top/src", "top/src/a.c"}},
      {{"-P", "**/*.c", "-I", "src/gen/g.c"},
       {"top/build", "top/build/out.c", "top/doc", "top/empty", "top/empty/sub", "top/main.c",
        "top/src", "top/src/a.c", "top/src/gen"}},
      {{"-P", "[!a-m]*.?", "-I", "[be]*"}, {"top/doc", "top/src", "top/src/gen"}},
      // Case counts unless --ignore-case.
      {{"-P", "*.txt"},
       {"top/readme.txt", "top/build", "top/doc", "top/empty", "top/empty/sub", "top/src",
        "top/src/gen"}},
      {{"-P", "*.txt", "--ignore-case", "-I", "SRC"},
       {"top/readme.txt", "top/build", "top/doc", "top/doc/x.TXT", "top/empty", "top/empty/sub"}},
      // Folders with nothing listed below them are left out.
      {{"--prune", "-P", "*.h"}, {"top/src", "top/src/gen", "top/src/gen/g.h"}},
      {{"--prune", "-I", "*.o", "-I", "*.c"},
       {"top/readme.txt", "top/doc", "top/doc/x.TXT", "top/src", "top/src/gen", "top/src/gen/g.h"}},
  };
  for (const Case& c : cases) {
    for (const char* jobs : {"1", "32"}) {
      std::vector<std::string> options = c.options;
      options.push_back("--flat");
      const test::ProgramResult result = List(options, jobs);
      EXPECT_EQ(result.ExitStatus, 0) << testing::PrintToString(c.options);
      EXPECT_EQ(Sorted(result.Out), Lines(c.lines))
          << testing::PrintToString(c.options) << " -j " << jobs;
    }
  }
}

TEST_F(SelectionTest, TreeConnectorsKnowWhatIsLeftOut) {
  // The last entries listed end their branch, whatever was left out after them.
  const test::ProgramResult result = List({"--prune", "-P", "*.h", "--prefix="});
  EXPECT_EQ(result.Out, Native("top/") + "\n`---src\n    `---gen\n        `---g.h\n");
  const test::ProgramResult limited = List({"-I", "*.o", "-I", "src", "-I", "[e-m]*"});
  EXPECT_EQ(
      limited.Out,
      Native("top/") + "\n|---build\n|   `--->out.c\n|---doc\n|   `--->x.TXT\n`--->readme.txt\n");
}

TEST_F(SelectionTest, PruneHoldsToTheDepthLimit) {
  // At level 2 nothing below src/gen is listed: it is left out.
  const test::ProgramResult result = RunCli(
      {"--utf8", "--lf", "--sort=name", "-o", "-", "--flat", "--prune", "-P", "*.h", "top", "2"},
      m_dir.Path());
  EXPECT_EQ(Sorted(result.Out), Lines({}));
  EXPECT_EQ(result.ExitStatus, 0);
}

TEST_F(SelectionTest, MalformedPatternIsAUsageError) {
  for (const char* pattern : {"[abc", "x\\"}) {
    for (const char* option : {"-I", "-P"}) {
      const test::ProgramResult result = List({option, pattern});
      EXPECT_EQ(result.ExitStatus, 2);
      EXPECT_NE(result.Err.find(std::string("\"") + pattern + "\""), std::string::npos)
          << result.Err;
      EXPECT_EQ(result.Out, "");
    }
  }
}

TEST_F(SelectionTest, FolderOfMoreEntriesThanTheLimitIsListedButNotEntered) {
  const test::ProgramResult result = List({"--flat", "--filelimit=2", "-I", "*.o"});
  // src holds a.c and gen after the pattern: two, entered; gen holds two; top holds six.
  EXPECT_EQ(Sorted(result.Out),
            Lines({"top/readme.txt", "top/build", "top/build/out.c", "top/doc", "top/doc/x.TXT",
                   "top/empty", "top/empty/sub", "top/main.c", "top/src", "top/src/a.c",
                   "top/src/gen", "top/src/gen/g.c", "top/src/gen/g.h"}));
  const test::ProgramResult one = List({"--flat", "--filelimit=1"});
  EXPECT_EQ(Sorted(one.Out),
            Lines({"top/readme.txt", "top/build", "top/build/out.c", "top/doc", "top/doc/x.TXT",
                   "top/empty", "top/empty/sub", "top/empty/sub/none.o", "top/main.c", "top/main.o",
                   "top/src"}));
  const test::ProgramResult none = List({"--flat", "--filelimit=0", "-P", "*.c"});
  EXPECT_EQ(Sorted(none.Out),
            Lines({"top/build", "top/doc", "top/empty", "top/main.c", "top/src"}));
  for (const char* wrong : {"--filelimit=", "--filelimit=-1", "--filelimit=x2"}) {
    EXPECT_EQ(List({wrong}).ExitStatus, 2) << wrong;
  }
}

TEST_F(SelectionTest, GitIgnoreOfTheRepositoryFromItsTopDown) {
  m_dir.MakeDir("top/.git/info");
  m_dir.MakeFile("top/.git/info/exclude", "readme.txt\n");
  m_dir.MakeFile("top/.gitignore", "*.o\n/build/\n**/gen/*\n!**/gen/*.h\n");
  m_dir.MakeFile("top/src/.gitignore", "a.*\n!a.c\n");
  const test::ProgramResult result = List({"--flat", "--gitignore"});
  EXPECT_EQ(result.ExitStatus, 0) << result.Err;
  EXPECT_EQ(Sorted(result.Out),
            Lines({"top/.gitignore", "top/doc", "top/doc/x.TXT", "top/empty", "top/empty/sub",
                   "top/main.c", "top/src", "top/src/.gitignore", "top/src/a.c", "top/src/gen",
                   "top/src/gen/g.h"}));
  // Started below the top, the rules above it apply all the same.
  const test::ProgramResult below = RunCli(
      {"--utf8", "--lf", "--sort=name", "-o", "-", "--flat", "--gitignore", Native("top/src")},
      m_dir.Path());
  EXPECT_EQ(Sorted(below.Out),
            Native("top/src/") + "\n" +
                Lines({"top/src/.gitignore", "top/src/a.c", "top/src/gen", "top/src/gen/g.h"})
                    .substr(Native("top/").size() + 1));
}

TEST_F(SelectionTest, UnreadableGitIgnoreIsNamedAndItsFolderListedWithoutIt) {
  m_dir.MakeDir("top/.git");
  m_dir.MakeFile("top/.gitignore", "*.o\n");
  m_dir.MakeDir("top/src/.gitignore");  // a folder: it can't be read as a file
  const test::ProgramResult result = List({"--flat", "--gitignore", "-I", ".gitignore"});
  EXPECT_EQ(result.ExitStatus, 1);
  EXPECT_NE(result.Err.find(Native("top/src/.gitignore")), std::string::npos) << result.Err;
  EXPECT_EQ(Sorted(result.Out),
            Lines({"top/readme.txt", "top/build", "top/build/out.c", "top/doc", "top/doc/x.TXT",
                   "top/empty", "top/empty/sub", "top/main.c", "top/src", "top/src/a.c",
                   "top/src/gen", "top/src/gen/g.c", "top/src/gen/g.h"}));
}

TEST_F(SelectionTest, NoOptionChangesNothing) {
  const test::ProgramResult plain = List({});
  for (const char* option : {"--no-hidden", "-x", "--follow", "--filelimit=100", "--prune"}) {
    const test::ProgramResult chosen = List({option});
    EXPECT_EQ(chosen.Out, plain.Out) << option;
    EXPECT_EQ(chosen.ExitStatus, 0);
  }
}

// The system's folders, with the names of the folders opened below the start folder kept.
class OpenedFolders final : public FolderSource {
 public:
  std::unique_ptr<Folder> OpenStart(std::string_view path, const EntryWants& wants) override {
    return std::make_unique<Opening>(*this, SystemFolders().OpenStart(path, wants));
  }
  std::vector<std::string> Names() {
    const std::lock_guard lock(m_mutex);
    return m_names;
  }

 private:
  class Opening final : public PassingFolder {
   public:
    Opening(OpenedFolders& folders, std::unique_ptr<Folder> inner)
        : PassingFolder(std::move(inner)), m_folders(folders) {}
    std::unique_ptr<Folder> OpenChild(const FolderEntry& entry) override {
      {
        const std::lock_guard lock(m_folders.m_mutex);
        m_folders.m_names.push_back(entry.Name);
      }
      return std::make_unique<Opening>(m_folders, Inner->OpenChild(entry));
    }

   private:
    OpenedFolders& m_folders;
  };

  std::mutex m_mutex;
  std::vector<std::string> m_names;
};

TEST_F(SelectionTest, FolderLeftOutIsNeverOpened) {
  for (const test::Reading& reading : test::Readings()) {
    OpenedFolders folders;
    RecordingHost host;
    ListingRun run(host, 128);
    run.SetJobs(reading.Jobs, reading.Budget);
    run.SetSystem(folders);
    ControlValues controls = DefaultControls(m_dir / "top", m_dir / "out.txt");
    controls.Filter.Exclude = {"src", "**/sub"};
    controls.Filter.NoHidden = true;
    EXPECT_EQ(run.ButtonStartClick(controls), RunOutcome::Listed) << reading.What;
    std::vector<std::string> opened = folders.Names();
    std::sort(opened.begin(), opened.end());
    EXPECT_EQ(opened, (std::vector<std::string>{"build", "doc", "empty"})) << reading.What;
  }
}

// Linux: names that begin with a dot (Windows: see windows_test).
TEST_F(SelectionTest, HiddenEntriesAreLeftOut) {
  m_dir.MakeFile("top/.hidden/inside.c");
  m_dir.MakeFile("top/src/.profile");
  const test::ProgramResult result = List({"--flat", "--no-hidden", "-I", "*.o", "-I", "build"});
  EXPECT_EQ(Sorted(result.Out), Lines({"top/readme.txt", "top/doc", "top/doc/x.TXT", "top/empty",
                                       "top/empty/sub", "top/main.c", "top/src", "top/src/a.c",
                                       "top/src/gen", "top/src/gen/g.c", "top/src/gen/g.h"}));
}

// Links: wine makes none.
TEST_F(SelectionTest, LinksToFoldersAreFollowedAndACycleIsNamedOnce) {
  m_dir.MakeDir("top/doc/deep");
  m_dir.MakeLink("top/doc/deep/up", "../..");  // to the start folder: a cycle
  m_dir.MakeLink("top/to-gen", "src/gen");
  m_dir.MakeLink("top/to-file", "main.c");
  const std::vector<std::string> options = {"--flat", "-I", "*.o", "-I", "[bems]*"};
  std::vector<std::string> follow = options;
  follow.push_back("--follow");
  for (const char* jobs : {"1", "32"}) {
    const test::ProgramResult plain = List(options, jobs);
    EXPECT_EQ(Sorted(plain.Out),
              Lines({"top/readme.txt", "top/doc", "top/doc/deep", "top/doc/deep/up",
                     "top/doc/x.TXT", "top/to-file", "top/to-gen"}));
    EXPECT_EQ(plain.ExitStatus, 0);
    const test::ProgramResult followed = List(follow, jobs);
    EXPECT_EQ(Sorted(followed.Out), Lines({"top/readme.txt", "top/doc", "top/doc/deep",
                                           "top/doc/deep/up", "top/doc/x.TXT", "top/to-file",
                                           "top/to-gen", "top/to-gen/g.c", "top/to-gen/g.h"}));
    EXPECT_EQ(followed.ExitStatus, 1);
    // One line that names the link (in the user's language).
    EXPECT_TRUE(followed.Err.starts_with("kestrune-cli: top/doc/deep/up/: ")) << followed.Err;
    EXPECT_EQ(std::count(followed.Err.begin(), followed.Err.end(), '\n'), 1) << followed.Err;
  }
  // Pruned or not, the link of the cycle is listed once.
  follow.push_back("--prune");
  EXPECT_EQ(Sorted(List(follow).Out),
            Lines({"top/readme.txt", "top/doc", "top/doc/deep", "top/doc/deep/up", "top/doc/x.TXT",
                   "top/to-file", "top/to-gen", "top/to-gen/g.c", "top/to-gen/g.h"}));
}

TEST_F(SelectionTest, FolderOnAnotherFileSystemIsListedButNotEntered) {
  m_dir.MakeLink("top/proc", "/proc/self");
  const test::ProgramResult result =
      RunCli({"-o", "-", "--flat", "--follow", "-x", "-P", "status", "top", "2"}, m_dir.Path());
  EXPECT_EQ(result.Out.find("proc/status"), std::string::npos);
  EXPECT_NE(result.Out.find("top/proc"), std::string::npos);
  const test::ProgramResult entered =
      RunCli({"-o", "-", "--flat", "--follow", "-P", "status", "top", "2"}, m_dir.Path());
  EXPECT_NE(entered.Out.find("top/proc/status"), std::string::npos);
}

}  // namespace
}  // namespace kestrune
