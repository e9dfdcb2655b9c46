// Hostile names: every byte a name may hold, invalid UTF-8, line breaks and tabs. Each name
// gives exactly one line, and no line holds a control character, in every character set.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <map>

#include "hard_support.h"

namespace kestrune::test {
namespace {

struct NamedCase {
  std::string native;
  std::string ansi;  // the line's text in Windows-1251
  std::string oem;   // in code page 866
  std::string utf8;  // and in UTF-8
};

const NamedCase kNames[] = {
    // Line breaks and a tab inside a name.
    {"cr\rlf\nboth\r\n", "cr?lf?both??", "cr?lf?both??", "cr?lf?both??"},
    {"tab\there", "tab?here", "tab?here", "tab?here"},
    {"\177del", "?del", "?del", "?del"},  // DEL
    // An overlong "/", a lone continuation byte, a cut sequence, a surrogate, a code point
    // past U+10FFFF: one "?" per byte that belongs to no well-formed sequence.
    {"over\xc0\xaf", "over??", "over??", "over??"},
    {"lone\x80", "lone?", "lone?", "lone?"},
    {"cut\xe2\x82", "cut??", "cut??", "cut??"},
    {"surrogate\xed\xa0\x80", "surrogate???", "surrogate???", "surrogate???"},
    {"beyond\xf4\x90\x80\x80", "beyond????", "beyond????", "beyond????"},
    // C1 control U+0085 (NEL) and a character Windows-1251 lacks: one "?" each, but UTF-8
    // keeps the character.
    {"nel\xc2\x85", "nel?", "nel?", "nel?"},
    {"kanji\xe6\x97\xa5", "kanji?", "kanji?", "kanji\xe6\x97\xa5"},
    // Cyrillic, with letters both code pages have.
    {"\xd0\x81\xd0\xbb\xd0\xba\xd0\xb0", "\xa8\xeb\xea\xe0", "\xf0\xab\xaa\xa0",
     "\xd0\x81\xd0\xbb\xd0\xba\xd0\xb0"},
};

// The character sets, in the order of the expected texts.
constexpr std::array<TextEncoding, 3> kEncodings = {TextEncoding::Windows1251, TextEncoding::Dos866,
                                                    TextEncoding::Utf8};
constexpr std::array<const char*, 3> kEncodingNames = {"1251", "866", "UTF-8"};

// A control character: C0 or DEL in every character set, and a C1 control in UTF-8.
bool HasControl(const std::string& line, bool utf8) {
  for (std::size_t i = 0; i < line.size(); ++i) {
    const auto byte = static_cast<unsigned char>(line[i]);
    if (byte < 0x20 || byte == 0x7f) return true;
    const bool c1 = utf8 && byte == 0xc2 && i + 1 < line.size() &&
                    static_cast<unsigned char>(line[i + 1]) < 0xa0;
    if (c1) return true;
  }
  return false;
}

class NamesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // "n" and every byte but "/" (a lone byte alone could not be "." or "..").
    for (int byte = 1; byte < 256; ++byte) {
      if (byte == '/') continue;
      const char c = static_cast<char>(byte);
      const bool plain = byte >= 0x20 && byte < 0x7f;
      const std::string shown = std::string("n") + (plain ? c : '?');
      AddFile(std::string("n") + c, {shown, shown, shown});
    }
    for (const NamedCase& named : kNames)
      AddFile(named.native, {named.ansi, named.oem, named.utf8});
    // Folders are opened by their native bytes, not by their text.
    m_dir.MakeFile(std::string("top/bad\xff\xfe\n/inside"));
    m_expected["bad\xff\xfe\n"] = {"bad???", "bad???", "bad???"};
    m_expected["inside"] = {"inside", "inside", "inside"};
  }

  // The name's text in each character set, in the order of kEncodings.
  using Shown = std::array<std::string, 3>;

  void AddFile(const std::string& native, const Shown& shown) {
    m_dir.MakeFile("top/" + native);
    m_expected[native] = shown;
  }

  TempDir m_dir;
  std::map<std::string, Shown> m_expected;
};

TEST_F(NamesTest, EveryNameGivesOneCleanLineInEveryCharacterSetAndView) {
  const std::string top = m_dir / "top";
  const std::string bad = "bad\xff\xfe\n";
  for (const Reading& reading : Readings())
    for (std::size_t set = 0; set < kEncodings.size(); ++set) {
      for (const bool flat : {false, true}) {
        SCOPED_TRACE(std::string(reading.What) + ", " + kEncodingNames[set] +
                     (flat ? ", flat" : ", tree"));
        ControlValues controls = DefaultControls(top, m_dir / "result.txt");
        controls.Encoding = kEncodings[set];
        controls.View = flat ? ResultView::Flat : ResultView::Tree;
        RecordingHost host;
        ListingRun run(host, 128);
        run.SetJobs(reading.Jobs, reading.Budget);
        ASSERT_EQ(run.ButtonStartClick(controls), RunOutcome::Listed);

        const std::string text = ReadFile(m_dir / "result.txt");
        ASSERT_TRUE(text.ends_with("\r\n"));
        const std::vector<std::string> lines = SplitCrLf(text);
        const bool utf8 = kEncodings[set] == TextEncoding::Utf8;
        for (const std::string& line : lines) EXPECT_FALSE(HasControl(line, utf8)) << line;

        // Header, then each entry of top in the file system's order, with "inside" below
        // its folder.
        std::vector<std::string> expected = {top + "/"};
        const std::vector<std::string> entries = EntriesInOrder(top);
        for (std::size_t i = 0; i < entries.size(); ++i) {
          const bool folder = entries[i] == bad;
          const std::string& shown = m_expected.at(entries[i])[set];
          const std::string connector = i + 1 < entries.size() ? "|---" : "`---";
          expected.push_back(flat ? top + "/" + shown : connector + (folder ? "" : ">") + shown);
          if (folder) {
            expected.push_back(flat ? top +
                                          "/bad???"
                                          "/inside"
                                    : (i + 1 < entries.size() ? "|   " : "    ") +
                                          std::string("`--->inside"));
          }
        }
        EXPECT_EQ(lines, expected);
      }
    }
}

TEST_F(NamesTest, CliWritesOneCleanLinePerName) {
  const CliRun cli = RunCliChild({"--flat", "--dos", "-o", "result.txt", "top"}, m_dir.Path());
  EXPECT_EQ(cli.ExitStatus, 0) << cli.Err;
  const std::vector<std::string> lines = SplitCrLf(ReadFile(m_dir / "result.txt"));
  EXPECT_EQ(lines.size(), 1 + m_expected.size());
  for (const std::string& line : lines) EXPECT_FALSE(HasControl(line, false)) << line;
}

// A folder name that would colour a terminal and forge a line of its own, high in a chain
// deep enough that the program runs out of descriptors below it: the folders named in the
// messages of both programs keep to the text rules of a listing.
TEST(NamesInMessagesTest, FolderNotReadIsNamedByTheTextRules) {
  TempDir dir;
  MakeFolderChain(dir.MakeDir("c/e\033[31mx\nfake"), "l", 40);
  const std::string shown = "c/e?[31mx?fake/l/";
  // The hard limit too: the programs raise their soft limit towards it.
  const auto limit = [] {
    const rlimit files{24, 24};
    return setrlimit(RLIMIT_NOFILE, &files) == 0;
  };

  // kestrune-cli: one line, "kestrune-cli: FOLDER: what: why". One folder at a time, as
  // UBSan's type checks in the threads want descriptors of their own.
  const CliRun cli = RunCliChild({"-j", "1", "-o", "/dev/null", "c"}, dir.Path(), limit);
  EXPECT_EQ(cli.ExitStatus, 1);
  EXPECT_TRUE(cli.Err.starts_with("kestrune-cli: " + shown)) << cli.Err;
  EXPECT_TRUE(
      cli.Err.ends_with("/: folder contents missing from the listing: Too many open files\n"))
      << cli.Err;
  EXPECT_EQ(std::count(cli.Err.begin(), cli.Err.end(), '\n'), 1) << cli.Err;
  EXPECT_EQ(cli.Err.find('\033'), std::string::npos) << cli.Err;

  // The window's box: the message, then the folder on a line of its own.
  const std::string failures = RunInChild({}, [&](ChildChecks& check) {
    RecordingHost host;
    ListingRun run(host, 128);
    run.SetJobs(1);
    // A first run while descriptors abound: UBSan checks an object's type once, and can't
    // check it at all while no descriptor is left.
    run.ButtonStartClick(DefaultControls(dir / "c", "/dev/null"));
    host.ErrorBoxes.clear();
    check.True(limit(), "setting the limit");
    check.True(
        run.ButtonStartClick(DefaultControls(dir / "c", "/dev/null")) == RunOutcome::FoldersNotRead,
        "the run did not report the folder");
    check.Equal(host.ErrorBoxes.size(), 1u, "error boxes");
    if (host.ErrorBoxes.empty()) return;
    const std::string& box = host.ErrorBoxes[0];
    const std::string head = std::string(kFolderReadErrorMessage) + ":\n" + dir / shown;
    check.True(box.starts_with(head), "the box begins otherwise: " + box);
    check.True(box.find('\n', head.size()) == std::string::npos, "a line too many: " + box);
    check.True(box.find('\033') == std::string::npos, "an escape in the box: " + box);
  });
  EXPECT_EQ(failures, "");
}

}  // namespace
}  // namespace kestrune::test
