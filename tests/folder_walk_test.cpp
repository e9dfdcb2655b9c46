// The walk and the line format, on real folders.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "listing/listing_run.h"
#include "platform/code_page.h"
#include "platform/path.h"
#include "test_support.h"

namespace kestrune {
namespace {

using test::CrLfLines;
using test::DefaultControls;
using test::Native;
using test::ReadFile;
using test::RecordingHost;
using test::TempDir;

// A fixture tree: made on disk, then put in the order that the file system returns.
struct Node {
  std::string Name;
  bool IsFolder = false;
  std::vector<Node> Children;
};

Node File(std::string name) {
  return {std::move(name), false, {}};
}
Node Folder(std::string name, std::vector<Node> children = {}) {
  return {std::move(name), true, std::move(children)};
}

void Create(const TempDir& dir, const std::string& relative, Node& node) {
  if (!node.IsFolder) {
    dir.MakeFile(relative);
    return;
  }
  dir.MakeDir(relative);
  for (Node& child : node.Children) Create(dir, relative + "/" + child.Name, child);
  const std::vector<std::string> order = test::EntriesInOrder(dir / relative);
  const auto position = [&](const Node& n) {
    return std::find(order.begin(), order.end(), n.Name) - order.begin();
  };
  std::sort(node.Children.begin(), node.Children.end(),
            [&](const Node& a, const Node& b) { return position(a) < position(b); });
}

// The listing that a folder described by `node` must give, built independently from the
// walk: entries in the order of the description, connectors from the accepted siblings.
struct Expectation {
  bool Flat = false;
  bool Files = true;
  bool FilesOnly = false;
  int MaxLevel = 255;
  std::string Prefix = ">";
};

void Expect(const Node& folder, const std::string& path, int depth, const std::string& columns,
            const Expectation& e, std::vector<std::string>& lines) {
  if (depth > e.MaxLevel) return;
  std::vector<const Node*> accepted;
  for (const Node& child : folder.Children) {
    if (e.Files || child.IsFolder) accepted.push_back(&child);
  }
  for (std::size_t i = 0; i < accepted.size(); ++i) {
    const Node& entry = *accepted[i];
    const bool last = i + 1 == accepted.size();
    if (e.Flat && (!e.FilesOnly || !entry.IsFolder)) lines.push_back(path + entry.Name);
    if (!e.Flat) {
      lines.push_back(columns + (last ? "`---" : "|---") + (entry.IsFolder ? "" : e.Prefix) +
                      entry.Name);
    }
    if (entry.IsFolder) {
      Expect(entry, path + entry.Name + kPathSeparator, depth + 1,
             columns + (last ? "    " : "|   "), e, lines);
    }
  }
}

class FolderWalkTest : public testing::Test {
 protected:
  // Runs a listing in every way of reading and returns the result file, the same for all.
  std::string List(const ControlValues& controls) {
    std::string first;
    for (const test::Reading& reading : test::Readings()) {
      SCOPED_TRACE(reading.What);
      RecordingHost host;
      ListingRun run(host, 128);
      run.SetJobs(reading.Jobs, reading.Budget);
      const RunOutcome outcome = run.ButtonStartClick(controls);
      EXPECT_EQ(outcome, RunOutcome::Listed);
      EXPECT_TRUE(host.ErrorBoxes.empty() && host.Messages.empty());
      EXPECT_EQ(run.State().Level, 0);
      const std::string listing = ReadFile(controls.ResultFile);
      if (&reading == &test::Readings().front()) {
        first = listing;
      } else {
        EXPECT_EQ(listing, first);
      }
    }
    return first;
  }

  ControlValues Controls(const std::string& start) {
    return DefaultControls(m_dir / start, m_out.Path() + "/result.txt");
  }

  TempDir m_dir;
  TempDir m_out;
};

// The start folder holds the folder Docs and the file ReadMe.TXT; Docs holds a.txt and the
// folder Old; Old holds b.txt.
Node WorkedExample() {
  return Folder("Data", {Folder("Docs", {File("a.txt"), Folder("Old", {File("b.txt")})}),
                         File("ReadMe.TXT")});
}

// The expectation, written out for the example in the order above: the listings that every
// comparison below builds from the file system's order must agree with these.
TEST(ExpectationTest, GivesTheWorkedExampleAsWrittenOut) {
  const std::string data = Native("Data/");
  std::vector<std::string> tree = {data};
  Expect(WorkedExample(), data, 1, "", {}, tree);
  EXPECT_EQ(CrLfLines(tree), Native("Data/\r\n"
                                    "|---Docs\r\n"
                                    "|   |--->a.txt\r\n"
                                    "|   `---Old\r\n"
                                    "|       `--->b.txt\r\n"
                                    "`--->ReadMe.TXT\r\n"));
  std::vector<std::string> flat = {data};
  Expect(WorkedExample(), data, 1, "", {.Flat = true}, flat);
  EXPECT_EQ(CrLfLines(flat), Native("Data/\r\n"
                                    "Data/Docs\r\n"
                                    "Data/Docs/a.txt\r\n"
                                    "Data/Docs/Old\r\n"
                                    "Data/Docs/Old/b.txt\r\n"
                                    "Data/ReadMe.TXT\r\n"));
}

TEST_F(FolderWalkTest, WorkedExampleInEveryView) {
  Node data = WorkedExample();
  Create(m_dir, "Data", data);
  const std::string header = m_dir / "Data/";

  struct Variant {
    const char* what;
    void (*set)(ControlValues&);
    Expectation expectation;
    bool header;
  };
  const Variant variants[] = {
      {"tree", [](ControlValues&) {}, {}, true},
      {"depth 1", [](ControlValues& c) { c.MaxLevel = "1"; }, {.MaxLevel = 1}, true},
      {"no files", [](ControlValues& c) { c.FileNames = false; }, {.Files = false}, true},
      {"flat", [](ControlValues& c) { c.View = ResultView::Flat; }, {.Flat = true}, true},
      {"flat, files only",
       [](ControlValues& c) {
         c.View = ResultView::Flat;
         c.FilesOnly = true;
       },
       {.Flat = true, .FilesOnly = true},
       false},
      {"tree ignores files only", [](ControlValues& c) { c.FilesOnly = true; }, {}, true},
      {"empty prefix", [](ControlValues& c) { c.FilePrefix = ""; }, {.Prefix = ""}, true},
      {"long prefix", [](ControlValues& c) { c.FilePrefix = "[f] "; }, {.Prefix = "[f] "}, true},
      {"flat, no files",
       [](ControlValues& c) {
         c.View = ResultView::Flat;
         c.FileNames = false;
       },
       {.Flat = true, .Files = false},
       true},
  };
  for (const Variant& v : variants) {
    ControlValues controls = Controls("Data");
    v.set(controls);
    std::vector<std::string> lines;
    if (v.header) lines.push_back(header);
    Expect(data, header, 1, "", v.expectation, lines);
    EXPECT_EQ(List(controls), CrLfLines(lines)) << v.what;
  }
}

// One entry per folder, so the file system's order can't matter.
TEST_F(FolderWalkTest, CaseAndCodePageOptions) {
  m_dir.MakeFile("Data/Docs/\xD0\x9F\xD0\xB0\xD0\xBF\xD0\xBA\xD0\xB0/ReadMe.TXT");  // Папка
  ControlValues controls = Controls("Data");
  controls.DirsUpper = true;
  controls.FilesLower = true;
  controls.FilePrefix = "F>";
  const std::string header = AnsiUpperCase(m_dir / "Data/");

  EXPECT_EQ(List(controls), CrLfLines({header, "`---DOCS", "    `---\xCF\xC0\xCF\xCA\xC0",
                                       "        `---f>readme.txt"}));

  controls.View = ResultView::Flat;
  EXPECT_EQ(List(controls),
            CrLfLines({header, header + "DOCS", header + Native("DOCS/\xCF\xC0\xCF\xCA\xC0"),
                       header + Native("DOCS/\xCF\xC0\xCF\xCA\xC0/readme.txt")}));

  // Code page 866 for the entry lines; the header stays in Windows-1251.
  controls.Encoding = TextEncoding::Dos866;
  controls.DirsUpper = false;
  controls.FilesLower = false;
  controls.StartDir = m_dir / "Data/Docs";
  EXPECT_EQ(List(controls),
            CrLfLines({m_dir / "Data/Docs/", m_dir / "Data/Docs/\x8F\xA0\xAF\xAA\xA0",
                       m_dir / "Data/Docs/\x8F\xA0\xAF\xAA\xA0/ReadMe.TXT"}));

  // In the tree the prefix is lower-cased with the name, then converted with it.
  controls.View = ResultView::Tree;
  controls.FilesLower = true;
  controls.FilePrefix = "\xD0\xA4>";  // Ф>
  EXPECT_EQ(List(controls), CrLfLines({m_dir / "Data/Docs/", "`---\x8F\xA0\xAF\xAA\xA0",
                                       "    `---\xE4>readme.txt"}));
}

TEST_F(FolderWalkTest, DeepChainAndDepthLimit) {
  std::string chain = "top";
  for (int i = 1; i <= 6; ++i) chain += "/d" + std::to_string(i);
  m_dir.MakeDir(chain);
  ControlValues controls = Controls("top");

  std::vector<std::string> lines = {m_dir / "top/"};
  std::string columns;
  for (int i = 1; i <= 6; ++i) {
    lines.push_back(columns + "`---d" + std::to_string(i));
    columns += "    ";
  }
  EXPECT_EQ(List(controls), CrLfLines(lines));

  controls.MaxLevel = "3";
  lines.resize(4);
  EXPECT_EQ(List(controls), CrLfLines(lines));
}

TEST_F(FolderWalkTest, EmptyFoldersAndRejectedEntries) {
  // "only files" holds files alone: without file names it lists nothing, and "last" keeps
  // its "`---" though rejected files follow it in "mixed".
  Node top = Folder("top", {Folder("empty"), Folder("only files", {File("f1"), File("f2")}),
                            Folder("mixed", {Folder("last"), File("x"), File("y"), File("z")})});
  Create(m_dir, "top", top);
  ControlValues controls = Controls("top");
  controls.FileNames = false;
  std::vector<std::string> lines = {m_dir / "top/"};
  Expect(top, m_dir / "top/", 1, "", {.Files = false}, lines);
  EXPECT_EQ(List(controls), CrLfLines(lines));

  // Flat list, files only, without file names: no header, no line at all.
  controls.View = ResultView::Flat;
  controls.FilesOnly = true;
  EXPECT_EQ(List(controls), "");
}

TEST_F(FolderWalkTest, LinksAreListedAndNeverFollowed) {
  m_dir.MakeFile("top/real/inside.txt");
  m_dir.MakeLink("top/to-real", "real");
  m_dir.MakeLink("top/real/up", "..");  // a cycle
  m_dir.MakeLink("top/dangling", "no-such-entry");
  m_dir.MakeLink("top/to-file", "real/inside.txt");
  ControlValues controls = Controls("top");
  controls.View = ResultView::Flat;
  std::string listing = List(controls);

  const std::string top = m_dir / "top/";
  std::vector<std::string> lines = {
      top + "dangling",        top + "real",    top + Native("real/inside.txt"),
      top + Native("real/up"), top + "to-file", top + "to-real"};
  std::vector<std::string> got = test::SplitCrLf(listing);
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got.front(), top);
  got.erase(got.begin());
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, lines);

  // A link to a folder is a folder line in the tree (no prefix); a dangling link a file line.
  controls = Controls("top");
  controls.MaxLevel = "1";
  listing = List(controls);
  EXPECT_NE(listing.find("---to-real\r\n"), std::string::npos);
  EXPECT_NE(listing.find("--->dangling\r\n"), std::string::npos);
  EXPECT_NE(listing.find("--->to-file\r\n"), std::string::npos);
}

TEST_F(FolderWalkTest, NameWithNewlineStaysOnOneLine) {
  m_dir.MakeFile("top/two\nlines\r.txt");
  EXPECT_EQ(List(Controls("top")), CrLfLines({m_dir / "top/", "`--->two?lines?.txt"}));
}

TEST_F(FolderWalkTest, RelativeStartFolderAndTrailingSlash) {
  m_dir.MakeFile("top/sub/f");
  const std::filesystem::path cwd = std::filesystem::current_path();
  std::filesystem::current_path(test::PathOf(m_dir.Path()));
  ControlValues relative = DefaultControls("top", m_out.Path() + "/result.txt");
  ControlValues slash = DefaultControls("top/", m_out.Path() + "/result.txt");
  relative.View = slash.View = ResultView::Flat;
  const std::string fromRelative = List(relative);
  const std::string fromSlash = List(slash);
  std::filesystem::current_path(cwd);

  // The separator a start folder ends in is its own; the walk adds the system's.
  EXPECT_EQ(fromRelative, CrLfLines({Native("top/"), Native("top/sub"), Native("top/sub/f")}));
  EXPECT_EQ(fromSlash, CrLfLines({"top/", "top/sub", "top/sub" + Native("/f")}));
}

}  // namespace
}  // namespace kestrune
