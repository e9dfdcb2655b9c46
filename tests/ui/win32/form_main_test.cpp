// The Win32 window as created, against the window's description and the cases that every
// window is checked against: controls, places at 96 dpi, font, hints, tab order, the
// enabling rules by mouse and keyboard, the focus and the keys during a run, and a close
// during a run. On the real controls, shown on the desktop.
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "form_cases.h"
#include "platform/folder_source.h"
#include "platform/wide_path_windows.h"
#include "test_support.h"
#include "ui/win32/form_main.h"
#include "ui/win32/path_edit.h"

namespace kestrune {
namespace {

using test::EnablingCases;
using test::Flags;
using test::kMarkedControls;
using test::kRuledControls;
using test::UserAction;

std::wstring ClassName(HWND window) {
  wchar_t name[64] = {};
  GetClassNameW(window, name, 64);
  return name;
}

std::wstring Text(HWND window) {
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(), int(text.size()))));
  return text;
}

// The place of `control` in its parent's client area.
Rect PlaceOf(HWND control) {
  RECT place{};
  GetWindowRect(control, &place);
  MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT*>(&place), 2);
  return {place.left, place.top, place.right - place.left, place.bottom - place.top};
}

// The system class and button type of each kind.
std::pair<std::wstring, LONG> ClassOf(ControlKind kind) {
  switch (kind) {
    case ControlKind::GroupBox:
      return {WC_BUTTONW, BS_GROUPBOX};
    case ControlKind::RadioButton:
      return {WC_BUTTONW, BS_AUTORADIOBUTTON};
    case ControlKind::CheckBox:
      return {WC_BUTTONW, BS_AUTOCHECKBOX};
    case ControlKind::Button:
      return {WC_BUTTONW, BS_PUSHBUTTON};
    case ControlKind::Label:
      return {WC_STATICW, -1};
    default:
      return {WC_EDITW, -1};
  }
}

// The hints that the window's tooltips give each control.
std::wstring HintOf(const TFormMain& form, HWND control) {
  HWND tips = nullptr;
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND window, LPARAM found) {
        if (ClassName(window) == TOOLTIPS_CLASSW) *reinterpret_cast<HWND*>(found) = window;
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&tips));
  if (tips == nullptr) return L"(no tooltips)";
  wchar_t text[256] = {};
  TTTOOLINFOW tool{};
  tool.cbSize = sizeof(tool);
  tool.hwnd = form.Handle();
  tool.uId = reinterpret_cast<UINT_PTR>(control);
  tool.lpszText = text;
  SendMessageW(tips, TTM_GETTEXTW, 256, reinterpret_cast<LPARAM>(&tool));
  return text;
}

bool IsChecked(HWND control) {
  return SendMessageW(control, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

// A key pressed and released on the focused control, through the window's dispatching.
void Press(const TFormMain& form, WPARAM key) {
  for (UINT message : {WM_KEYDOWN, WM_KEYUP}) {
    MSG event{GetFocus(), message, key, 1, 0, {}};
    DispatchWindowMessage(form.Handle(), event);
  }
}

class ShownWindow : public ::testing::Test {
 protected:
  explicit ShownWindow(std::vector<std::string> arguments = {"C:\\"}) : m_form(arguments) {
    ShowWindow(m_form.Handle(), SW_SHOWNORMAL);
    SetForegroundWindow(m_form.Handle());
    Pump();
  }
  // Handles what the system has sent the window so far.
  void Pump() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      DispatchWindowMessage(m_form.Handle(), message);
    }
  }
  HWND Control(ControlId id) const { return m_form.Control(id); }

  TFormMain m_form;
};

using FormMainWin32Test = ShownWindow;

TEST_F(FormMainWin32Test, WindowHasItsCaptionSizeFrameAndFont) {
  EXPECT_EQ(Text(m_form.Handle()), WideText(kFormMain.Caption));
  RECT client{};
  GetClientRect(m_form.Handle(), &client);
  EXPECT_EQ(client.right, 369);
  EXPECT_EQ(client.bottom, 258);
  const LONG_PTR style = GetWindowLongPtrW(m_form.Handle(), GWL_STYLE);
  EXPECT_TRUE(style & WS_SYSMENU);
  EXPECT_TRUE(style & WS_MINIMIZEBOX);
  EXPECT_FALSE(style & WS_MAXIMIZEBOX);
  EXPECT_FALSE(style & WS_THICKFRAME);
  EXPECT_EQ(GetClassLongPtrW(m_form.Handle(), GCLP_HBRBACKGROUND), COLOR_BTNFACE + 1);
  for (std::size_t i = 0; i < kControlCount; ++i) {
    LOGFONTW font{};
    auto handle =
        reinterpret_cast<HFONT>(SendMessageW(m_form.Control(ControlId(i)), WM_GETFONT, 0, 0));
    ASSERT_EQ(GetObjectW(handle, sizeof(font), &font), int(sizeof(font)));
    EXPECT_STREQ(font.lfFaceName, L"Tahoma");
    EXPECT_EQ(font.lfHeight, -11);
    EXPECT_EQ(font.lfCharSet, RUSSIAN_CHARSET);
  }
}

TEST_F(FormMainWin32Test, ControlsAreTheWindowsDescription) {
  HDC screen = GetDC(m_form.Handle());
  for (std::size_t i = 0; i < kControlCount; ++i) {
    const ControlRow& row = kFormMainControls[i];
    HWND control = m_form.Control(ControlId(i));
    SCOPED_TRACE(row.Member);
    const auto [className, buttonType] = ClassOf(row.Kind);
    EXPECT_EQ(ClassName(control), className);
    if (buttonType >= 0) {
      EXPECT_EQ(GetWindowLongW(control, GWL_STYLE) & BS_TYPEMASK, buttonType);
    }
    const HWND parent = row.Parent == kInWindow ? m_form.Handle() : Control(ControlId(row.Parent));
    EXPECT_EQ(GetParent(control), parent);
    const Rect place = PlaceOf(control);
    if (row.AutoSize) {
      // Sized to show the whole text.
      const std::wstring caption = WideText(row.Caption);
      SelectObject(screen, reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)));
      SIZE size{};
      GetTextExtentPoint32W(screen, caption.c_str(), int(caption.size()), &size);
      EXPECT_EQ(place.Left, row.Place.Left);
      EXPECT_EQ(place.Top, row.Place.Top);
      EXPECT_GE(place.Width, size.cx);
    } else {
      EXPECT_EQ(place, row.Place);
    }
    if (row.Caption != nullptr) {
      EXPECT_EQ(Text(control), WideText(row.Caption));
    }
    if (row.Kind == ControlKind::CheckBox || row.Kind == ControlKind::RadioButton) {
      EXPECT_EQ(IsChecked(control), row.Checked);
    }
    EXPECT_EQ(bool(IsWindowEnabled(control)), row.Enabled);
    std::wstring hint = row.Hint != nullptr ? WideText(row.Hint) : std::wstring();
    for (std::size_t at = hint.find(L'\n'); at != std::wstring::npos;
         at = hint.find(L'\n', at + 2)) {
      hint.insert(at, 1, L'\r');
    }
    EXPECT_EQ(HintOf(m_form, control), hint);
  }
  ReleaseDC(m_form.Handle(), screen);
  // The browse buttons: over the right end of each path field's inside, without a hint.
  for (ControlId id : {ControlId::EditStartDir, ControlId::EditResultFile}) {
    HWND button = m_form.PathField(id).Button();
    RECT inside{};
    GetClientRect(Control(id), &inside);
    MapWindowPoints(Control(id), m_form.Handle(), reinterpret_cast<POINT*>(&inside), 2);
    EXPECT_EQ(GetParent(button), m_form.Handle());
    EXPECT_EQ(PlaceOf(button),
              (Rect{inside.right - 21, inside.top, 21, int(inside.bottom - inside.top)}));
    EXPECT_EQ(HintOf(m_form, button), L"");
  }
}

// A screen reader names an edit field by the label just before it among the window's
// children, and a button by its text; the browse buttons show their picture alone.
TEST_F(FormMainWin32Test, FieldsAndBrowseButtonsCarryTheirAccessibleNames) {
  for (ControlId id : TabSequence()) {
    const ControlKind kind = Described(id).Kind;
    if (kind != ControlKind::Edit && kind != ControlKind::FolderEdit &&
        kind != ControlKind::FileEdit) {
      continue;
    }
    SCOPED_TRACE(Described(id).Member);
    HWND label = GetWindow(Control(id), GW_HWNDPREV);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(ClassName(label), WC_STATICW);
    EXPECT_EQ(Text(label), WideText(AccessibleName(id)));
  }
  for (const auto& [id, name] : {std::pair{ControlId::EditStartDir, kBrowseFolderName},
                                 std::pair{ControlId::EditResultFile, kBrowseFileName}}) {
    HWND button = m_form.PathField(id).Button();
    EXPECT_EQ(Text(button), WideText(name));
    EXPECT_TRUE(GetWindowLongW(button, GWL_STYLE) & BS_ICON);
    EXPECT_NE(SendMessageW(button, BM_GETIMAGE, IMAGE_ICON, 0), 0);
  }
}

TEST_F(FormMainWin32Test, TabVisitsTheControlsInTheirOrder) {
  EXPECT_EQ(GetFocus(), Control(ControlId::EditStartDir));
  // Disabled controls are passed over; of each group box only the checked radio button is a
  // stop.
  std::vector<HWND> expected;
  for (ControlId id : TabSequence()) {
    if (Described(id).Enabled &&
        (Described(id).Kind != ControlKind::RadioButton || Described(id).Checked)) {
      expected.push_back(Control(id));
    }
  }
  expected.push_back(expected.front());
  for (std::size_t i = 1; i < expected.size(); ++i) {
    Press(m_form, VK_TAB);
    EXPECT_EQ(GetFocus(), expected[i]) << i;
  }
  // Arrow keys move between the two radio buttons, which checks the one reached, and then
  // that one is the stop.
  SetFocus(Control(ControlId::RadioButtonWin));
  Press(m_form, VK_DOWN);
  EXPECT_EQ(GetFocus(), Control(ControlId::RadioButtonDos));
  EXPECT_TRUE(IsChecked(Control(ControlId::RadioButtonDos)));
  EXPECT_FALSE(IsChecked(Control(ControlId::RadioButtonWin)));
  SetFocus(Control(ControlId::EditFileChar));
  Press(m_form, VK_TAB);
  EXPECT_EQ(GetFocus(), Control(ControlId::RadioButtonDos));
  // An arrow key on a check box stays there.
  SetFocus(Control(ControlId::CheckBoxFileNames));
  Press(m_form, VK_DOWN);
  EXPECT_EQ(GetFocus(), Control(ControlId::CheckBoxFileNames));
}

// One user action on the window's real controls.
void Act(const TFormMain& form, const UserAction& action) {
  HWND control = form.Control(action.Control);
  if (!action.ByKey) {
    // A disabled control gets no mouse input from the system.
    if (IsWindowEnabled(control)) SendMessageW(control, BM_CLICK, 0, 0);
  } else if (Described(action.Control).Kind == ControlKind::CheckBox) {
    SetFocus(control);
    Press(form, VK_SPACE);
  } else {
    // An arrow key from the other radio button of the group box.
    const std::vector<ControlId> radios =
        RadioButtonsOf(ControlId(Described(action.Control).Parent));
    SetFocus(form.Control(radios[0] == action.Control ? radios[1] : radios[0]));
    Press(form, radios[1] == action.Control ? VK_DOWN : VK_UP);
  }
}

TEST(FormMainWin32RulesTest, EnablingRulesFollowTheClicks) {
  for (const test::EnablingCase& row : EnablingCases()) {
    SCOPED_TRACE(row.Name);
    TFormMain form({"C:\\"});
    ShowWindow(form.Handle(), SW_SHOWNORMAL);
    SetForegroundWindow(form.Handle());
    for (const UserAction& action : row.Actions) Act(form, action);
    EXPECT_EQ(
        Flags(kRuledControls, [&](ControlId id) { return IsWindowEnabled(form.Control(id)) != 0; }),
        row.States);
    EXPECT_EQ(Flags(kMarkedControls, [&](ControlId id) { return IsChecked(form.Control(id)); }),
              row.Marks);
    for (std::size_t i = 0; i < kControlCount; ++i) {
      const ControlId id = ControlId(i);
      if (std::find(kRuledControls.begin(), kRuledControls.end(), id) == kRuledControls.end()) {
        EXPECT_EQ(IsWindowEnabled(form.Control(id)) != 0, Described(id).Enabled)
            << Described(id).Member;
      }
    }
  }
}

// The system's folders; the next folder that the walk opens below the start runs During,
// once, on the window's thread while the run lasts (the run reads with one thread).
class ActingFolders final : public FolderSource {
 public:
  std::unique_ptr<Folder> OpenStart(std::string_view path, const EntryWants& wants) override {
    return std::make_unique<Acting>(*this, SystemFolders().OpenStart(path, wants));
  }

  std::function<void()> During;

 private:
  struct Acting final : test::PassingFolder {
    Acting(ActingFolders& source, std::unique_ptr<Folder> inner)
        : PassingFolder(std::move(inner)), Source(source) {}
    std::unique_ptr<Folder> OpenChild(const FolderEntry& entry) override {
      if (Source.During) std::exchange(Source.During, {})();
      return std::make_unique<Acting>(Source, Inner->OpenChild(entry));
    }
    ActingFolders& Source;
  };
};

// The window set to list a small tree, with m_folders.During run while the run lasts.
class RunningWindow : public ShownWindow {
 protected:
  RunningWindow() {
    m_dir.MakeFile("tree/a/b/c");
    m_dir.MakeFile("tree/d/e");
    SetWindowTextW(Control(ControlId::EditStartDir), WideText(m_dir / "tree").c_str());
    SetWindowTextW(Control(ControlId::EditResultFile), WideText(Result()).c_str());
    m_form.Presenter().Listing().SetJobs(1);
    m_form.Presenter().Listing().SetSystem(m_folders);
  }
  std::string Result() const { return m_dir / "out.txt"; }
  std::size_t FullSize() const { return test::RunCli({"-o", "-", m_dir / "tree"}).Out.size(); }

  test::TempDir m_dir;
  ActingFolders m_folders;
};

using FormMainWin32RunTest = RunningWindow;

// Start pressed from the keyboard: during the run the focus is on Abort, where the same key
// aborts, and when the run is over it is back on Start.
TEST_F(FormMainWin32RunTest, SpaceOrEnterDuringARunAborts) {
  for (WPARAM key : {VK_SPACE, VK_RETURN}) {
    SCOPED_TRACE(key);
    HWND focusDuring = nullptr;
    m_folders.During = [&] {
      focusDuring = GetFocus();
      Press(m_form, key);
    };
    SetFocus(Control(ControlId::ButtonStart));
    Press(m_form, key);
    EXPECT_EQ(focusDuring, Control(ControlId::ButtonAbort));
    EXPECT_LT(test::ReadFile(Result()).size(), FullSize());
    EXPECT_EQ(GetFocus(), Control(ControlId::ButtonStart));
    EXPECT_TRUE(IsWindowEnabled(Control(ControlId::ButtonStart)));
    EXPECT_FALSE(IsWindowEnabled(Control(ControlId::ButtonAbort)));
  }
}

// The focus that the user moves during the run stays where the user put it.
TEST_F(FormMainWin32RunTest, FocusMovedDuringARunStaysThere) {
  m_folders.During = [&] { Press(m_form, VK_TAB); };
  SendMessageW(Control(ControlId::ButtonStart), BM_CLICK, 0, 0);
  EXPECT_EQ(test::ReadFile(Result()).size(), FullSize());
  EXPECT_EQ(GetFocus(), Control(ControlId::ButtonOpenResult));
}

TEST_F(FormMainWin32RunTest, CloseDuringARunWaitsForTheRun) {
  bool openDuring = false;
  m_folders.During = [&] {
    SendMessageW(m_form.Handle(), WM_CLOSE, 0, 0);
    openDuring = IsWindow(m_form.Handle()) && !IsWindowEnabled(Control(ControlId::ButtonStart));
  };
  SendMessageW(Control(ControlId::ButtonStart), BM_CLICK, 0, 0);
  EXPECT_TRUE(openDuring);
  EXPECT_FALSE(IsWindow(m_form.Handle()));
  EXPECT_EQ(test::ReadFile(Result()).size(), FullSize());
}

}  // namespace
}  // namespace kestrune
