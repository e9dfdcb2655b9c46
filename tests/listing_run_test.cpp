// The listing run and the result file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <set>

#include "listing/listing_run.h"
#include "platform/folder_source.h"
#include "platform/result_file.h"
#include "test_support.h"

namespace kestrune {
namespace {

using test::CrLfLines;
using test::DefaultControls;
using test::Native;
using test::ReadFile;
using test::RecordingHost;
using test::TempDir;

std::intmax_t SizeOf(const std::string& path) {
  std::error_code error;
  const auto size = std::filesystem::file_size(test::PathOf(path), error);
  return error ? -1 : static_cast<std::intmax_t>(size);
}

TEST(ResultFileTest, SendsTheBufferExactlyWhenItFills) {
  struct Case {
    std::size_t written;
    std::intmax_t onDiskBeforeClose;
  };
  for (const Case c : {Case{127, 0}, Case{128, 128}, Case{129, 128}, Case{256, 256}}) {
    TempDir dir;
    const std::string path = dir / "out.txt";
    ResultFile file(128);
    ASSERT_TRUE(file.Open(path));
    file.Write(std::string(c.written - 1, 'x'));
    file.Write("y");
    EXPECT_EQ(SizeOf(path), c.onDiskBeforeClose) << c.written;
    file.Close();
    EXPECT_EQ(SizeOf(path), static_cast<std::intmax_t>(c.written));
  }
}

TEST(ResultFileTest, WritesOverTextSentOrStillInTheBuffer) {
  // 40 bytes through a buffer of 16: bytes 0..31 are in the file, 32..39 in the buffer.
  struct Case {
    std::uint64_t at;
    const char* text;
  };
  for (const Case c : {Case{2, "AB"}, Case{14, "ABCD"}, Case{30, "ABCD"}, Case{36, "AB"},
                       Case{0, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmn"}}) {
    SCOPED_TRACE(c.at);
    TempDir dir;
    const std::string path = dir / "out.txt";
    ResultFile file(16);
    ASSERT_TRUE(file.Open(path));
    ASSERT_TRUE(file.CanWriteOver());
    std::string expected(40, '.');
    file.Write(expected);
    EXPECT_EQ(file.Position(), 40u);
    file.WriteAt(c.at, c.text);
    expected.replace(c.at, std::strlen(c.text), c.text);
    file.Write("!");
    EXPECT_TRUE(file.Close());
    EXPECT_EQ(ReadFile(path), expected + "!");
  }
}

TEST(ResultFileTest, OpenEmptiesAnExistingFile) {
  TempDir dir;
  const std::string path = dir.MakeFile("out.txt", "old content that must go");
  ResultFile file(128);
  ASSERT_TRUE(file.Open(path));
  file.Write("new");
  file.Close();
  EXPECT_EQ(ReadFile(path), "new");
}

TEST(ResultFileTest, OneFileHasOneWriterButADeviceHasMany) {
  TempDir dir;
  const std::string path = dir / "out.txt";
  ResultFile first(128);
  ResultFile second(128);
  ASSERT_TRUE(first.Open(path));
  EXPECT_FALSE(second.Open(path));
  first.Close();
  EXPECT_TRUE(second.Open(path));

  ResultFile nullFirst(128);
  ResultFile nullSecond(128);
  EXPECT_TRUE(nullFirst.Open(test::kNullDevice));
  EXPECT_TRUE(nullSecond.Open(test::kNullDevice));
}

class ListingRunTest : public testing::Test {
 protected:
  ListingRunTest() : m_run(m_host, 128) { m_dir.MakeFile("top/sub/file.txt"); }

  ControlValues Controls() { return DefaultControls(m_dir / "top", m_dir / "result.txt"); }

  TempDir m_dir;
  RecordingHost m_host;
  ListingRun m_run;
};

TEST_F(ListingRunTest, RefusalsLeaveAnExistingFileAndTheButtonsAlone) {
  struct Case {
    const char* maxLevel;
    const char* startDir;
    const char* message;
  };
  const Case cases[] = {
      {"0", "top", kDepthLimitMessage},
      {"256", "top", kDepthLimitMessage},
      {"-1", "top", kDepthLimitMessage},
      {"", "top", kDepthLimitMessage},
      {"1e2", "top", kDepthLimitMessage},
      {"12 ", "top", kDepthLimitMessage},
      {"abc", "top", kDepthLimitMessage},
      {"12", "", kNoStartFolderMessage},
      // A start folder that can't be opened would give the listing of an empty folder.
      {"12", "no-such-folder", kStartFolderMessage},
      {"12", "top/sub/file.txt", kStartFolderMessage},
  };
  const std::string existing = m_dir.MakeFile("result.txt", "keep me");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.maxLevel) + ", " + c.startDir);
    RecordingHost host;
    ListingRun run(host, 128);
    ControlValues controls = Controls();
    controls.MaxLevel = c.maxLevel;
    controls.StartDir = *c.startDir == '\0' ? std::string() : m_dir / c.startDir;
    const RunOutcome outcome = run.ButtonStartClick(controls);
    EXPECT_NE(outcome, RunOutcome::Listed);
    EXPECT_EQ(host.Events, std::vector<std::string>{std::string("error:") + c.message});
    EXPECT_EQ(ReadFile(existing), "keep me");
  }
}

TEST_F(ListingRunTest, AcceptsEverySpellingOfTwelve) {
  for (const char* text : {"12", "   12", "+12", "012", "$0C", "0x0c", "x0C"}) {
    ControlValues controls = Controls();
    controls.MaxLevel = text;
    EXPECT_EQ(m_run.ButtonStartClick(controls), RunOutcome::Listed) << text;
    EXPECT_EQ(m_run.Options().MaxLevel, 12) << text;
  }
}

TEST_F(ListingRunTest, ResultFileThatCannotBeOpenedGivesThePlainMessage) {
  std::vector<std::string> names = {m_dir / "no/such/folder/out.txt", m_dir / "top"};
  // A FIFO that no one reads, where the system has them.
  if (const std::string fifo = m_dir / "fifo"; test::MakeFifo(fifo)) names.push_back(fifo);
  for (const std::string& name : names) {
    RecordingHost host;
    ListingRun run(host, 128);
    ControlValues controls = Controls();
    controls.ResultFile = name;
    EXPECT_EQ(run.ButtonStartClick(controls), RunOutcome::OpenFailed) << name;
    EXPECT_EQ(host.Events, std::vector<std::string>{std::string("message:") + kOpenFailedMessage})
        << name;
  }
}

TEST_F(ListingRunTest, ButtonsSwitchAroundTheRun) {
  EXPECT_EQ(m_run.ButtonStartClick(Controls()), RunOutcome::Listed);
  EXPECT_EQ(m_host.Events,
            (std::vector<std::string>{"abort:on", "start:off", "abort:off", "start:on"}));
  EXPECT_EQ(ReadFile(m_dir / "result.txt"),
            CrLfLines({m_dir / "top/", "`---sub", "    `--->file.txt"}));
}

TEST_F(ListingRunTest, WriteErrorIsShownOnceAndTheNextRunListsNormally) {
  ControlValues controls = Controls();
  controls.ResultFile = "/dev/full";
  EXPECT_EQ(m_run.ButtonStartClick(controls), RunOutcome::WriteFailed);
  // The box comes while the run still holds the file and Start is still off.
  EXPECT_EQ(m_host.Events, (std::vector<std::string>{"abort:on", "start:off",
                                                     std::string("error:") + kWriteErrorMessage,
                                                     "abort:off", "start:on"}));
  EXPECT_EQ(m_run.State().Level, 0);

  EXPECT_EQ(m_run.ButtonStartClick(Controls()), RunOutcome::Listed);
  EXPECT_EQ(m_host.ErrorBoxes, std::vector<std::string>{kWriteErrorMessage});
  EXPECT_EQ(ReadFile(m_dir / "result.txt"),
            CrLfLines({m_dir / "top/", "`---sub", "    `--->file.txt"}));
}

TEST_F(ListingRunTest, WriteErrorInsideTheWalkRestoresTheLevel) {
  // Deep enough that the walk is several folders down when /dev/full refuses a line; the
  // header goes out first, so fail on an entry line by listing without a header.
  std::string chain = "deep";
  for (int i = 0; i < 20; ++i) chain += "/level" + std::to_string(i);
  m_dir.MakeFile(chain + "/leaf.txt");
  ControlValues controls = DefaultControls(m_dir / "deep", "/dev/full");
  controls.View = ResultView::Flat;
  controls.FilesOnly = true;
  EXPECT_EQ(m_run.ButtonStartClick(controls), RunOutcome::WriteFailed);
  EXPECT_EQ(m_host.ErrorBoxes, std::vector<std::string>{kWriteErrorMessage});
  EXPECT_EQ(m_run.State().Level, 0);
}

TEST_F(ListingRunTest, AbortKeepsTheRemainingEntriesOfTheOpenFolders) {
  // Every folder of "top" holds a file that must not be listed after an abort at the start.
  for (const char* name : {"x1", "x2", "x3"})
    m_dir.MakeFile(std::string("abort/") + name + "/inner");
  m_host.OnDispatch = [this](int) { m_run.ButtonAbortClick(); };
  EXPECT_EQ(m_run.ButtonStartClick(DefaultControls(m_dir / "abort", m_dir / "result.txt")),
            RunOutcome::Aborted);
  const std::vector<std::string> order = test::EntriesInOrder(m_dir / "abort");
  EXPECT_EQ(ReadFile(m_dir / "result.txt"),
            CrLfLines({m_dir / "abort/", "|---" + order[0], "|---" + order[1], "`---" + order[2]}));
  EXPECT_TRUE(m_host.ErrorBoxes.empty());
  EXPECT_TRUE(m_host.Messages.empty());
  EXPECT_TRUE(m_host.StartEnabled);
  EXPECT_FALSE(m_host.AbortEnabled);
}

TEST_F(ListingRunTest, AbortDeepDownStillListsTheAncestorsRemainingEntries) {
  // top: a/ t1 t2;  a: b/ a1;  b: c/ b1;  c: d.  Abort while listing b: c is never entered,
  // everything else of the open folders is listed whatever the order.
  m_dir.MakeFile("deep/a/b/c/d");
  for (const char* file : {"deep/t1", "deep/t2", "deep/a/a1", "deep/a/b/b1"}) m_dir.MakeFile(file);
  m_host.OnDispatch = [this](int) {
    if (m_run.State().Level == 3) m_run.ButtonAbortClick();
  };
  ControlValues controls = DefaultControls(m_dir / "deep", m_dir / "result.txt");
  controls.View = ResultView::Flat;
  controls.FilesOnly = false;
  EXPECT_EQ(m_run.ButtonStartClick(controls), RunOutcome::Aborted);

  const std::string top = m_dir / "deep/";
  std::vector<std::string> lines = test::SplitCrLf(ReadFile(m_dir / "result.txt"));
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(lines, (std::vector<std::string>{top, top + "a", top + Native("a/a1"),
                                             top + Native("a/b"), top + Native("a/b/b1"),
                                             top + Native("a/b/c"), top + "t1", top + "t2"}));
}

// The system's folders, until the `failAt`th folder below the start, whose opening finds no
// memory.
class MemoryRunsOut : public FolderSource {
 public:
  explicit MemoryRunsOut(int failAt) : m_failAt(failAt) {}
  std::unique_ptr<Folder> OpenStart(std::string_view path, const EntryWants& wants) override {
    return std::make_unique<Counted>(*this, SystemFolders().OpenStart(path, wants));
  }

 private:
  struct Counted final : test::PassingFolder {
    Counted(MemoryRunsOut& source, std::unique_ptr<Folder> inner)
        : PassingFolder(std::move(inner)), Source(source) {}
    std::unique_ptr<Folder> OpenChild(const FolderEntry& entry) override {
      if (++Source.m_opened == Source.m_failAt) throw std::bad_alloc();
      return std::make_unique<Counted>(Source, Inner->OpenChild(entry));
    }
    MemoryRunsOut& Source;
  };

  const int m_failAt;
  int m_opened = 0;
};

// The walk gets no memory: the run ends like a write error, with the lines so far in the
// file, one box while Start is still off, the level back at 0, and the next run lists.
TEST_F(ListingRunTest, OutOfMemoryInsideTheWalkKeepsTheLinesSoFarAndShowsOneBox) {
  for (const char* name : {"a/a1/f", "b/b1/f", "c/c1/f", "d/d1/f"})
    m_dir.MakeFile(std::string("four/") + name);
  const ControlValues controls = DefaultControls(m_dir / "four", m_dir / "result.txt");
  m_run.SetJobs(1);
  EXPECT_EQ(m_run.ButtonStartClick(controls), RunOutcome::Listed);
  const std::string whole = ReadFile(m_dir / "result.txt");

  m_host.Events.clear();
  MemoryRunsOut folders(4);
  m_run.SetSystem(folders);
  EXPECT_EQ(m_run.ButtonStartClick(controls), RunOutcome::OutOfMemory);
  EXPECT_EQ(m_host.Events, (std::vector<std::string>{"abort:on", "start:off",
                                                     std::string("error:") + kOutOfMemoryMessage,
                                                     "abort:off", "start:on"}));
  EXPECT_EQ(m_run.State().Level, 0);
  // The header, the first folder whole (3 lines), the second one and its subfolder, whose
  // opening ran out of memory.
  const std::string part = ReadFile(m_dir / "result.txt");
  EXPECT_TRUE(whole.starts_with(part)) << part;
  EXPECT_EQ(std::count(part.begin(), part.end(), '\n'), 6) << part;

  m_run.SetSystem(SystemFolders());
  EXPECT_EQ(m_run.ButtonStartClick(controls), RunOutcome::Listed);
  EXPECT_EQ(ReadFile(m_dir / "result.txt"), whole);
}

// A document cut short by an abort or a want of memory is closed all the same: a real parser
// reads it, and it holds the entries listed before the cut.
TEST_F(ListingRunTest, DocumentsCutShortStillParse) {
  for (const char* name : {"a/a1/a2/f", "b/b1/b2/f", "c/c1/f", "d/d1/f"})
    m_dir.MakeFile(std::string("cut/") + name);
  // Reads the document at argv[2] in the form argv[1]; fails unless it parses.
  const std::string check =
      "import sys, json, csv, html.parser, xml.etree.ElementTree as E\n"
      "form, data = sys.argv[1], open(sys.argv[2], 'rb').read().decode('utf-8')\n"
      "class P(html.parser.HTMLParser):\n"
      "  stack = []\n"
      "  def handle_starttag(self, t, a): t != 'meta' and self.stack.append(t)\n"
      "  def handle_endtag(self, t): assert self.stack.pop() == t\n"
      "if form == 'json': assert json.loads(data)[1]['type'] == 'report'\n"
      "if form == 'xml': assert E.fromstring(data).find('report') is not None\n"
      "if form == 'csv': assert list(csv.reader(data.splitlines()))[0][0] == '\\ufeffpath'\n"
      "if form == 'html':\n"
      "  p = P(); p.feed(data); p.close(); assert p.stack == [], p.stack\n";
  const std::string script = m_dir.MakeFile("check.py", check);
  const std::pair<ListingForm, const char*> forms[] = {{ListingForm::Json, "json"},
                                                       {ListingForm::Xml, "xml"},
                                                       {ListingForm::Html, "html"},
                                                       {ListingForm::Csv, "csv"}};
  for (const auto& [form, name] : forms) {
    ControlValues controls = DefaultControls(m_dir / "cut", m_dir / "result");
    controls.Form = form;
    m_run.SetJobs(1);
    m_host.OnDispatch = [this](int) {
      if (m_run.State().Level == 3) m_run.ButtonAbortClick();
    };
    EXPECT_EQ(m_run.ButtonStartClick(controls), RunOutcome::Aborted) << name;
    const std::string command = "python3 " + script + " " + name + " " + (m_dir / "result");
    EXPECT_EQ(std::system(command.c_str()), 0) << name << ":\n" << ReadFile(m_dir / "result");
    // The abort came inside a subfolder of the start folder, which is listed.
    const std::string document = ReadFile(m_dir / "result");
    const char* const subfolders[] = {"a1", "b1", "c1", "d1"};
    EXPECT_TRUE(std::any_of(std::begin(subfolders), std::end(subfolders), [&](const char* sub) {
      return document.find(sub) != std::string::npos;
    })) << name;

    m_host.OnDispatch = nullptr;
    MemoryRunsOut folders(4);
    m_run.SetSystem(folders);
    EXPECT_EQ(m_run.ButtonStartClick(controls), RunOutcome::OutOfMemory) << name;
    EXPECT_EQ(std::system(command.c_str()), 0) << name << ":\n" << ReadFile(m_dir / "result");
    m_run.SetSystem(SystemFolders());
  }
}

}  // namespace
}  // namespace kestrune
