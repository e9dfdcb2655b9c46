// The window and its controls, made from the window's description, and scaled for the
// screen's resolution.
#include <windows.h>

#include <commctrl.h>

#include <algorithm>

#include "platform/wide_path_windows.h"
#include "ui/win32/form_main.h"
#include "ui/win32/path_edit.h"

namespace kestrune {
namespace {

constexpr wchar_t kWindowClass[] = L"TFormMain";
// A fixed single border with the system menu and the minimise button.
constexpr DWORD kWindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
// Control identifiers are the declaration order from here on: clear of IDOK and IDCANCEL.
constexpr int kFirstControlId = 100;

struct WindowClass {
  const wchar_t* Name;
  DWORD Style;
  DWORD ExStyle;
};

// Each control is a group of its own for the arrow keys, except the radio buttons of a
// group box, which its first one opens.
WindowClass ClassOf(ControlKind kind) {
  switch (kind) {
    case ControlKind::GroupBox:
      // Tab and the arrow keys reach the radio buttons inside.
      return {WC_BUTTONW, BS_GROUPBOX, WS_EX_CONTROLPARENT};
    case ControlKind::RadioButton:
      return {WC_BUTTONW, BS_AUTORADIOBUTTON, 0};
    case ControlKind::CheckBox:
      return {WC_BUTTONW, BS_AUTOCHECKBOX | WS_TABSTOP | WS_GROUP, 0};
    case ControlKind::Button:
      return {WC_BUTTONW, BS_PUSHBUTTON | WS_TABSTOP | WS_GROUP, 0};
    case ControlKind::Label:
      // A group of its own: the arrow keys of the control before it never reach it.
      return {WC_STATICW, SS_LEFTNOWORDWRAP | SS_NOPREFIX | WS_GROUP, 0};
    case ControlKind::Edit:
    case ControlKind::FolderEdit:
    case ControlKind::FileEdit:
      // The browse button inside is not painted over.
      return {WC_EDITW, ES_AUTOHSCROLL | WS_TABSTOP | WS_GROUP | WS_CLIPCHILDREN, WS_EX_CLIENTEDGE};
  }
  return {};
}

// A group box passes its radio buttons' clicks on to the window.
LRESULT CALLBACK GroupBoxProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                              DWORD_PTR) {
  if (message == WM_COMMAND) return SendMessageW(GetParent(box), message, wParam, lParam);
  return DefSubclassProc(box, message, wParam, lParam);
}

// No button is the default one, but the focused button looks like it and Enter presses it,
// as in the system's dialogs.
LRESULT CALLBACK PushButtonProc(HWND button, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                DWORD_PTR) {
  if (message == WM_SETFOCUS) SendMessageW(button, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
  if (message == WM_KILLFOCUS) SendMessageW(button, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
  return DefSubclassProc(button, message, wParam, lParam);
}

void RegisterWindowClass(HINSTANCE instance, WNDPROC procedure) {
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof(windowClass);
  windowClass.lpfnWndProc = procedure;
  windowClass.hInstance = instance;
  windowClass.hIcon = LoadIconW(instance, L"MAINICON");
  windowClass.hIconSm = static_cast<HICON>(
      LoadImageW(instance, L"MAINICON", IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                 GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  windowClass.lpszClassName = kWindowClass;
  // A second window of the same program finds the class registered already.
  RegisterClassExW(&windowClass);
}

}  // namespace

void TFormMain::CreateWindowAndControls() {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  RegisterWindowClass(instance, WindowProc);
  CreateWindowExW(0, kWindowClass, WideText(kFormMain.Caption).c_str(), kWindowStyle, CW_USEDEFAULT,
                  CW_USEDEFAULT, 0, 0, nullptr, nullptr, instance, this);
  CreateChildren(kInWindow, m_window);
  PutLabelsBeforeFields();
  m_startDirField =
      std::make_unique<PathEdit>(Control(ControlId::EditStartDir), PathEdit::Kind::Folder);
  m_resultFileField =
      std::make_unique<PathEdit>(Control(ControlId::EditResultFile), PathEdit::Kind::File);
  AddHints();
  Scale(GetDpiForWindow(m_window));
  CentreOnDesktop();
  m_focus = Control(ControlId::EditStartDir);
}

void TFormMain::CreateChildren(int parent, HWND parentWindow) {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  bool firstRadio = true;
  // In tab order, which is the order of the system's dialog navigation.
  for (ControlId id : ChildrenOf(parent)) {
    const std::size_t index = static_cast<std::size_t>(id);
    const ControlRow& row = kFormMainControls[index];
    const WindowClass windowClass = ClassOf(row.Kind);
    DWORD style = WS_CHILD | WS_VISIBLE | windowClass.Style;
    if (!row.Enabled) style |= WS_DISABLED;
    if (row.Kind == ControlKind::RadioButton) {
      if (firstRadio) style |= WS_GROUP;
      if (row.Checked) style |= WS_TABSTOP;
      firstRadio = false;
    }
    const std::wstring caption = row.Caption != nullptr ? WideText(row.Caption) : std::wstring();
    HWND control = CreateWindowExW(
        windowClass.ExStyle, windowClass.Name, caption.c_str(), style, 0, 0, 0, 0, parentWindow,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(kFirstControlId + int(index))), instance,
        nullptr);
    m_controls[index] = control;
    m_checked[index] = row.Checked;
    if (row.Checked) SendMessageW(control, BM_SETCHECK, BST_CHECKED, 0);
    switch (row.Kind) {
      case ControlKind::GroupBox:
        SetWindowSubclass(control, GroupBoxProc, 0, 0);
        CreateChildren(int(index), control);
        break;
      case ControlKind::Button:
        SetWindowSubclass(control, PushButtonProc, 0, 0);
        break;
      case ControlKind::Edit:
      case ControlKind::FolderEdit:
      case ControlKind::FileEdit:
        // Any text of any length: Start checks what it needs.
        SendMessageW(control, EM_SETLIMITTEXT, 0, 0);
        break;
      default:
        break;
    }
  }
}

void TFormMain::PutLabelsBeforeFields() {
  // A screen reader names an edit field by the label just before it among its siblings;
  // labels take no focus, so the tab order stays.
  for (ControlId field : ChildrenOf(kInWindow)) {
    const ControlKind kind = Described(field).Kind;
    if (kind != ControlKind::Edit && kind != ControlKind::FolderEdit &&
        kind != ControlKind::FileEdit) {
      continue;
    }
    for (ControlId label : ChildrenOf(kInWindow)) {
      if (Described(label).Kind != ControlKind::Label ||
          AccessibleName(label) != AccessibleName(field)) {
        continue;
      }
      HWND before = GetWindow(Control(field), GW_HWNDPREV);
      if (before == Control(label)) continue;
      SetWindowPos(Control(label), before != nullptr ? before : HWND_TOP, 0, 0, 0, 0,
                   SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
  }
}

void TFormMain::AddHints() {
  m_hints = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX,
                            CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, m_window,
                            nullptr, GetModuleHandleW(nullptr), nullptr);
  // Lines break only where a hint breaks them.
  SendMessageW(m_hints, TTM_SETMAXTIPWIDTH, 0, 4096);
  for (std::size_t i = 0; i < kControlCount; ++i) {
    if (kFormMainControls[i].Hint == nullptr) continue;
    std::wstring text;
    for (wchar_t c : WideText(kFormMainControls[i].Hint)) {
      if (c == L'\n') text += L'\r';
      text += c;
    }
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof(tool);
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = m_window;
    tool.uId = reinterpret_cast<UINT_PTR>(m_controls[i]);
    tool.lpszText = text.data();
    SendMessageW(m_hints, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
  }
}

void TFormMain::Scale(UINT dpi) {
  m_dpi = dpi;
  HFONT font =
      CreateFontW(-ScaledFontPixels(int(dpi)), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                  RUSSIAN_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                  DEFAULT_PITCH | FF_DONTCARE, WideText(kFormMain.FontName).c_str());
  HDC screen = GetDC(m_window);
  HGDIOBJ previous = SelectObject(screen, font);
  TEXTMETRICW metrics{};
  GetTextMetricsW(screen, &metrics);
  // The table's places hold at 96 dpi; elsewhere they follow the scaled font's text height.
  const int textHeight =
      dpi == USER_DEFAULT_SCREEN_DPI ? kFormMain.TextHeight : int(metrics.tmHeight);
  for (std::size_t i = 0; i < kControlCount; ++i) {
    const ControlRow& row = kFormMainControls[i];
    Rect place = ScaleToText(row.Place, textHeight);
    if (row.AutoSize) {
      const std::wstring caption = WideText(row.Caption);
      SIZE size{};
      GetTextExtentPoint32W(screen, caption.c_str(), int(caption.size()), &size);
      place.Width = size.cx;
      place.Height = metrics.tmHeight;
    }
    SendMessageW(m_controls[i], WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    SetWindowPos(m_controls[i], nullptr, place.Left, place.Top, place.Width, place.Height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  }
  SelectObject(screen, previous);
  ReleaseDC(m_window, screen);
  // The browse buttons' picture grows by whole pixels, so that it stays sharp.
  const int pictureScale = std::max(1, ScaleToText(1, textHeight));
  for (PathEdit* field : {m_startDirField.get(), m_resultFileField.get()}) {
    field->SetScale(ScaleToText(kBrowseButtonWidth, textHeight), pictureScale);
  }

  RECT frame{0, 0, ScaleToText(kFormMain.ClientWidth, textHeight),
             ScaleToText(kFormMain.ClientHeight, textHeight)};
  AdjustWindowRectExForDpi(&frame, kWindowStyle, FALSE, 0, dpi);
  SetWindowPos(m_window, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  InvalidateRect(m_window, nullptr, TRUE);
  if (m_font != nullptr) DeleteObject(m_font);
  m_font = font;
}

void TFormMain::CentreOnDesktop() {
  RECT frame{};
  GetWindowRect(m_window, &frame);
  const int width = frame.right - frame.left;
  const int height = frame.bottom - frame.top;
  SetWindowPos(m_window, nullptr, std::max(0, (GetSystemMetrics(SM_CXSCREEN) - width) / 2),
               std::max(0, (GetSystemMetrics(SM_CYSCREEN) - height) / 2), 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace kestrune
