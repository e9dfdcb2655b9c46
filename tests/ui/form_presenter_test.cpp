// The window's behaviour played on a model of its controls: the enabling rules, what Start
// reads, where the focus goes during and after a run, a close during a run, and exceptions
// that escape a handler. Each toolkit's tests play the same cases on its real controls.
#include "ui/form_presenter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "form_cases.h"
#include "test_support.h"

namespace kestrune {
namespace {

using test::CrLfLines;
using test::EnablingCases;
using test::Flags;
using test::kMarkedControls;
using test::kRuledControls;
using test::ReadFile;
using test::TempDir;

std::size_t Index(ControlId id) {
  return static_cast<std::size_t>(id);
}

// The controls' texts, check marks, enabled states and focus, and what a click does to
// them, as every toolkit has it: a disabled control takes no click; a check box changes
// its mark and runs its handler; a radio button that becomes checked unchecks the other one
// and runs its handler, while a click on the checked one does nothing. Its fields can't
// hold "é": they show "e" instead, as a toolkit shows bytes that are not its text.
class ModelView final : public FormView {
 public:
  explicit ModelView(const std::vector<std::string>& arguments = {"."}) {
    for (std::size_t i = 0; i < kControlCount; ++i) {
      m_checked[i] = kFormMainControls[i].Checked;
      m_enabled[i] = kFormMainControls[i].Enabled;
      if (kFormMainControls[i].Caption != nullptr) m_texts[i] = kFormMainControls[i].Caption;
    }
    Presenter.FormCreate(arguments);
  }

  void Click(ControlId id) {
    const ControlRow& described = Described(id);
    if (!m_enabled[Index(id)]) return;
    if (described.Kind == ControlKind::Button) {
      m_focus = id;
    } else {
      if (described.Kind == ControlKind::RadioButton) {
        if (m_checked[Index(id)]) return;
        for (ControlId other : RadioButtonsOf(ControlId(described.Parent))) {
          m_checked[Index(other)] = false;
        }
      }
      m_checked[Index(id)] = !m_checked[Index(id)];
    }
    Presenter.Clicked(id);
  }
  // Space or Enter: presses the focused button.
  void PressKey() {
    if (m_focus && Described(*m_focus).Kind == ControlKind::Button) Click(*m_focus);
  }
  // The user closes the window.
  void AskToClose() {
    if (Presenter.FormCloseQuery()) Close();
  }
  void Type(ControlId field, const std::string& text) { SetFieldText(field, text); }

  bool Checked(ControlId id) const { return m_checked[Index(id)]; }
  bool Enabled(ControlId id) const { return m_enabled[Index(id)]; }

  std::string FieldText(ControlId field) const override {
    if (ThrowFromFields) throw std::runtime_error("out of memory");
    if (ThrowOther) throw 42;
    return m_texts[Index(field)];
  }
  void SetFieldText(ControlId field, const std::string& text) override {
    std::string shown = text;
    for (std::size_t at; (at = shown.find("\xC3\xA9")) != std::string::npos;) {
      shown.replace(at, 2, "e");
    }
    m_texts[Index(field)] = shown;
  }
  bool IsChecked(ControlId id) const override { return m_checked[Index(id)]; }
  void SetEnabled(ControlId id, bool enabled) override {
    // A control disabled with the focus passes it on to the next one in tab order.
    if (!enabled && m_focus == id) {
      const std::vector<ControlId> tabs = TabSequence();
      const auto at = std::find(tabs.begin(), tabs.end(), id);
      m_focus = at + 1 != tabs.end() ? *(at + 1) : tabs.front();
    }
    m_enabled[Index(id)] = enabled;
  }
  std::optional<ControlId> FocusedControl() const override { return m_focus; }
  void SetFocus(std::optional<ControlId> id) override { m_focus = id; }
  void DispatchPendingEvents() override {
    ++Dispatches;
    if (OnDispatch) {
      // Once: the events of one moment of the run.
      const std::function<void()> act = std::move(OnDispatch);
      OnDispatch = {};
      act();
    }
  }
  void ShowErrorBox(const std::string& text) override { Boxes.push_back("error:" + text); }
  void ShowMessage(const std::string& text) override { Boxes.push_back("message:" + text); }
  void ShowException(const std::string& text) override { Boxes.push_back("exception:" + text); }
  void OpenFile(const std::string& name) override { Opened.push_back(name); }
  void Close() override { Closed = true; }

  FormPresenter Presenter{*this};
  std::vector<std::string> Boxes;
  std::vector<std::string> Opened;
  bool Closed = false;
  int Dispatches = 0;
  /// Runs at the next dispatch of pending events, once.
  std::function<void()> OnDispatch;
  bool ThrowFromFields = false;
  bool ThrowOther = false;

 private:
  std::array<std::string, kControlCount> m_texts{};
  std::array<bool, kControlCount> m_checked{};
  std::array<bool, kControlCount> m_enabled{};
  std::optional<ControlId> m_focus = ControlId::EditStartDir;
};

TEST(FormPresenterTest, EnablingRulesFollowTheClicks) {
  for (const test::EnablingCase& row : EnablingCases()) {
    SCOPED_TRACE(row.Name);
    ModelView window;
    for (const test::UserAction& action : row.Actions) window.Click(action.Control);
    EXPECT_EQ(Flags(kRuledControls, [&](ControlId id) { return window.Enabled(id); }), row.States);
    EXPECT_EQ(Flags(kMarkedControls, [&](ControlId id) { return window.Checked(id); }), row.Marks);
    // The rules touch no other control.
    const std::set<ControlId> ruled(kRuledControls.begin(), kRuledControls.end());
    for (std::size_t i = 0; i < kControlCount; ++i) {
      if (ruled.count(ControlId(i)) == 0) {
        EXPECT_EQ(window.Enabled(ControlId(i)), kFormMainControls[i].Enabled)
            << kFormMainControls[i].Member;
      }
    }
  }
}

TEST(FormPresenterTest, FormCreateFillsTheThreeFields) {
  const ModelView window({"/дом/Папка", "$1F"});
  EXPECT_EQ(window.FieldText(ControlId::EditStartDir), "/дом/Папка");
  EXPECT_EQ(window.FieldText(ControlId::EditMaxLevel), "31");
  EXPECT_EQ(window.FieldText(ControlId::EditResultFile), "DirTree.txt");
  EXPECT_EQ(window.FieldText(ControlId::EditFileChar), ">");
}

// A window set to list `folder` of `dir` into out.txt with one thread, so that the walk
// itself reads every folder and dispatches after each entry.
struct ListingWindow {
  ListingWindow(const TempDir& dir, const std::string& folder) : window({dir / folder}) {
    window.Type(ControlId::EditResultFile, dir / "out.txt");
    window.Presenter.Listing().SetJobs(1);
  }
  ModelView window;
};

void MakeTree(const TempDir& dir) {
  dir.MakeFile("tree/a/1");
}

std::string FullListing(const TempDir& dir) {
  return CrLfLines({dir / "tree/", "`---a", "    `--->1"});
}

TEST(FormPresenterTest, StartReadsEveryControl) {
  TempDir dir;
  dir.MakeFile("tree/Папка/Файл.TXT");
  dir.MakeFile("tree/Папка/Глубже/f");
  ListingWindow listing(dir, "tree");
  ModelView& window = listing.window;
  window.Click(ControlId::RadioButtonResultFlat);
  window.Click(ControlId::CheckBoxDirsUpper);
  window.Click(ControlId::CheckBoxFilesLower);
  window.Click(ControlId::RadioButtonDos);
  window.Type(ControlId::EditMaxLevel, "$2");
  window.Click(ControlId::ButtonStart);
  EXPECT_EQ(window.Boxes, std::vector<std::string>{});
  const std::string cli = dir / "cli.txt";
  ASSERT_EQ(test::RunCli(
                {"-o", cli, "--flat", "--dirs-upper", "--files-lower", "--dos", dir / "tree", "2"})
                .ExitStatus,
            0);
  EXPECT_EQ(ReadFile(dir / "out.txt"), ReadFile(cli));
  // The prefix is read in the tree view.
  window.Click(ControlId::RadioButtonResultTree);
  window.Type(ControlId::EditFileChar, "** ");
  window.Click(ControlId::ButtonStart);
  ASSERT_EQ(test::RunCli({"-o", cli, "--dirs-upper", "--files-lower", "--dos", "--prefix=** ",
                          dir / "tree", "2"})
                .ExitStatus,
            0);
  EXPECT_EQ(ReadFile(dir / "out.txt"), ReadFile(cli));
}

// The start folder's bytes from the command line reach the run while the field shows the
// text they gave; what the user types instead is taken as typed.
TEST(FormPresenterTest, StartFolderKeepsItsBytesUntilTheFieldChanges) {
  TempDir dir;
  dir.MakeFile("café/f");
  dir.MakeFile("other/g");
  ListingWindow listing(dir, "café");
  ModelView& window = listing.window;
  EXPECT_EQ(window.FieldText(ControlId::EditStartDir), dir / "cafe");
  window.Click(ControlId::ButtonStart);
  EXPECT_EQ(test::SplitCrLf(ReadFile(dir / "out.txt")).back(), "`--->f");
  window.Type(ControlId::EditStartDir, dir / "other");
  window.Click(ControlId::ButtonStart);
  EXPECT_EQ(ReadFile(dir / "out.txt"), CrLfLines({dir / "other/", "`--->g"}));
}

TEST(FormPresenterTest, RefusedRunLeavesTheButtonsAndTheFocusAlone) {
  TempDir dir;
  MakeTree(dir);
  ListingWindow listing(dir, "tree");
  ModelView& window = listing.window;
  window.Type(ControlId::EditMaxLevel, "0");
  window.Click(ControlId::ButtonStart);
  EXPECT_EQ(window.Boxes, std::vector<std::string>{std::string("error:") + kDepthLimitMessage});
  EXPECT_TRUE(window.Enabled(ControlId::ButtonStart));
  EXPECT_FALSE(window.Enabled(ControlId::ButtonAbort));
  EXPECT_EQ(window.FocusedControl(), ControlId::ButtonStart);
}

// During a run the focus is on Abort, so that Space or Enter aborts; after it, on Start
// again, unless the user has moved it.
TEST(FormPresenterTest, FocusIsOnAbortDuringTheRunAndBackOnStartAfter) {
  struct Case {
    const char* Name;
    std::function<void(ModelView&)> During;  // at the run's first dispatch
    bool Aborted;
    std::optional<ControlId> FocusAfter;
  };
  const Case cases[] = {
      {"untouched", [](ModelView&) {}, false, ControlId::ButtonStart},
      {"Space on Abort", [](ModelView& w) { w.PressKey(); }, true, ControlId::ButtonStart},
      {"focus moved", [](ModelView& w) { w.SetFocus(ControlId::CheckBoxDirsUpper); }, false,
       ControlId::CheckBoxDirsUpper},
      {"moved, then Abort clicked", [](ModelView& w) { w.Click(ControlId::ButtonAbort); }, true,
       ControlId::ButtonStart},
      {"moved to the window", [](ModelView& w) { w.SetFocus(std::nullopt); }, false, std::nullopt},
  };
  TempDir dir;
  MakeTree(dir);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    ListingWindow listing(dir, "tree");
    ModelView& window = listing.window;
    window.SetFocus(ControlId::EditMaxLevel);  // Start clicked with the mouse takes the focus
    std::optional<ControlId> focusDuring;
    bool startEnabledDuring = true;
    window.OnDispatch = [&] {
      focusDuring = window.FocusedControl();
      startEnabledDuring = window.Enabled(ControlId::ButtonStart);
      c.During(window);
    };
    window.Click(ControlId::ButtonStart);
    EXPECT_EQ(focusDuring, ControlId::ButtonAbort);
    EXPECT_FALSE(startEnabledDuring);
    EXPECT_EQ(window.FocusedControl(), c.FocusAfter);
    EXPECT_TRUE(window.Enabled(ControlId::ButtonStart));
    EXPECT_FALSE(window.Enabled(ControlId::ButtonAbort));
    const std::string listed = ReadFile(dir / "out.txt");
    if (c.Aborted) {
      EXPECT_LT(listed.size(), FullListing(dir).size());
    } else {
      EXPECT_EQ(listed, FullListing(dir));
    }
    EXPECT_EQ(window.Boxes, std::vector<std::string>{});
  }
}

TEST(FormPresenterTest, CloseDuringARunWaitsForTheRunsEnd) {
  TempDir dir;
  MakeTree(dir);
  ListingWindow listing(dir, "tree");
  ModelView& window = listing.window;
  bool closedDuring = true;
  window.OnDispatch = [&] {
    window.AskToClose();
    closedDuring = window.Closed;
  };
  window.Click(ControlId::ButtonStart);
  EXPECT_FALSE(closedDuring);
  EXPECT_TRUE(window.Closed);
  EXPECT_EQ(ReadFile(dir / "out.txt"), FullListing(dir));
  // Outside a run the window closes at once.
  ModelView idle;
  idle.AskToClose();
  EXPECT_TRUE(idle.Closed);
}

TEST(FormPresenterTest, ExceptionEscapingAHandlerIsShownAndTheWindowGoesOn) {
  ModelView window;
  window.ThrowFromFields = true;
  window.Click(ControlId::ButtonStart);
  window.ThrowFromFields = false;
  window.ThrowOther = true;
  window.Click(ControlId::ButtonOpenResult);
  window.ThrowOther = false;
  EXPECT_EQ(window.Boxes,
            (std::vector<std::string>{"exception:out of memory", "exception:Неизвестная ошибка"}));
  window.Click(ControlId::ButtonOpenResult);
  EXPECT_EQ(window.Opened, std::vector<std::string>{"DirTree.txt"});
  EXPECT_TRUE(window.Enabled(ControlId::ButtonStart));
}

}  // namespace
}  // namespace kestrune
