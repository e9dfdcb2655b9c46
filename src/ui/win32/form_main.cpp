#include "ui/win32/form_main.h"

#include <shellapi.h>

#include <chrono>

#include "listing/listing_run.h"
#include "listing/start_values.h"
#include "platform/wide_path_windows.h"
#include "ui/win32/message_boxes.h"
#include "ui/win32/path_edit.h"

namespace kestrune {

TFormMain* FormMain = nullptr;

namespace {

// The result file's buffer: small, so that the file grows while the user watches.
constexpr std::size_t kResultBufferSize = 128;
// Pending messages are dispatched at most this often during a walk: often enough for a
// live window and a prompt Abort, rarely enough to cost nothing next to the walk itself.
constexpr auto kDispatchInterval = std::chrono::milliseconds(5);

// The window's side of a listing run: its two buttons, its two message boxes and the
// dispatching of pending messages.
class WindowHost final : public ListingHost {
 public:
  void Begin(TFormMain* form) {
    m_form = form;
    m_dispatched = false;
  }

  void SetStartEnabled(bool enabled) override {
    HWND start = m_form->Control(ControlId::ButtonStart);
    if (!enabled) m_focusTakenFromStart = TakeFocusFrom(start);
    EnableWindow(start, enabled);
    if (enabled && m_focusTakenFromStart) {
      m_focusTakenFromStart = false;
      // Back to Start, unless the user has put the focus elsewhere during the run.
      if (GetFocus() == m_form->Handle()) SetFocus(start);
    }
  }
  void SetAbortEnabled(bool enabled) override {
    HWND abort = m_form->Control(ControlId::ButtonAbort);
    if (!enabled) TakeFocusFrom(abort);
    EnableWindow(abort, enabled);
  }
  void ShowErrorBox(const std::string& text) override {
    kestrune::ShowErrorBox(m_form->Handle(), text);
  }
  void ShowMessage(const std::string& text) override { ShowPlainMessage(m_form->Handle(), text); }
  void ProcessMessages() override {
    const auto now = std::chrono::steady_clock::now();
    if (m_dispatched && now - m_lastDispatch < kDispatchInterval) return;
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) {
        // For the message loop, once the run has returned.
        PostQuitMessage(static_cast<int>(message.wParam));
        break;
      }
      DispatchWindowMessage(m_form->Handle(), message);
    }
    m_dispatched = true;
    m_lastDispatch = std::chrono::steady_clock::now();
  }

 private:
  // A disabled control can't hold the focus; the window itself takes it, and there keys
  // press no button. True when the button had the focus.
  bool TakeFocusFrom(HWND button) {
    if (GetFocus() != button) return false;
    SetFocus(m_form->Handle());
    return true;
  }

  TFormMain* m_form = nullptr;
  bool m_dispatched = false;
  std::chrono::steady_clock::time_point m_lastDispatch;
  bool m_focusTakenFromStart = false;
};

// The options, the run state and the result file live as long as the program, beside the
// window; each Start reloads the options from the window's controls.
WindowHost g_host;
ListingRun g_run(g_host, kResultBufferSize);

}  // namespace

void DispatchWindowMessage(HWND window, MSG& message) {
  if (IsDialogMessageW(window, &message)) return;
  TranslateMessage(&message);
  DispatchMessageW(&message);
}

TFormMain::TFormMain(const std::vector<std::string>& arguments) {
  CreateWindowAndControls();
  // The check marks are in place, and setting a mark from the program runs no handler.
  FormCreate(arguments);
}

TFormMain::~TFormMain() {
  m_startDirField.reset();
  m_resultFileField.reset();
  if (IsWindow(m_window)) DestroyWindow(m_window);
  if (m_font != nullptr) DeleteObject(m_font);
  if (FormMain == this) FormMain = nullptr;
}

PathEdit& TFormMain::PathField(ControlId id) const {
  return id == ControlId::EditStartDir ? *m_startDirField : *m_resultFileField;
}

void TFormMain::Run(int showCommand) {
  ShowWindow(m_window, showCommand);
  UpdateWindow(m_window);
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchWindowMessage(m_window, message);
}

void TFormMain::FormCreate(const std::vector<std::string>& arguments) {
  const StartValues values = StartValuesFromArguments(arguments);
  SetWindowTextW(Control(ControlId::EditStartDir), WideText(values.StartDir).c_str());
  SetWindowTextW(Control(ControlId::EditMaxLevel), WideText(values.MaxLevel).c_str());
  SetWindowTextW(Control(ControlId::EditResultFile), WideText(kDefaultResultFile).c_str());
}

void TFormMain::ButtonStartClick() {
  ControlValues controls;
  controls.StartDir = NativeText(TextOf(ControlId::EditStartDir));
  controls.MaxLevel = NativeText(TextOf(ControlId::EditMaxLevel));
  controls.FilePrefix = NativeText(TextOf(ControlId::EditFileChar));
  controls.ResultFile = NativeText(TextOf(ControlId::EditResultFile));
  controls.FileNames = IsChecked(ControlId::CheckBoxFileNames);
  controls.FilesOnly = IsChecked(ControlId::CheckBoxFilesOnly);
  controls.DirsUpper = IsChecked(ControlId::CheckBoxDirsUpper);
  controls.FilesLower = IsChecked(ControlId::CheckBoxFilesLower);
  controls.View = IsChecked(ControlId::RadioButtonResultFlat) ? ResultView::Flat : ResultView::Tree;
  controls.Encoding =
      IsChecked(ControlId::RadioButtonDos) ? TextEncoding::Dos866 : TextEncoding::Windows1251;

  struct RunScope {
    bool& inRun;
    ~RunScope() { inRun = false; }
  };
  m_inStartClick = true;
  const RunScope scope{m_inStartClick};
  g_host.Begin(this);
  g_run.ButtonStartClick(controls);
}

void TFormMain::ButtonOpenResultClick() {
  ShellExecuteW(m_window, L"open", TextOf(ControlId::EditResultFile).c_str(), nullptr, nullptr,
                SW_SHOWNORMAL);
}

void TFormMain::ButtonAbortClick() {
  g_run.ButtonAbortClick();
}

void TFormMain::CheckBoxFileNamesClick() {
  ApplyEnablingRule(ControlId::CheckBoxFileNames);
}

void TFormMain::RadioButtonResultFlatClick() {
  ApplyEnablingRule(ControlId::RadioButtonResultFlat);
}

void TFormMain::RadioButtonResultTreeClick() {
  ApplyEnablingRule(ControlId::RadioButtonResultTree);
}

void TFormMain::CheckBoxFilesOnlyClick() {
  ApplyEnablingRule(ControlId::CheckBoxFilesOnly);
}

void TFormMain::ApplyEnablingRule(ControlId clicked) {
  CheckMarks marks;
  marks.FileNames = IsChecked(ControlId::CheckBoxFileNames);
  marks.View = IsChecked(ControlId::RadioButtonResultFlat) ? ResultView::Flat : ResultView::Tree;
  marks.FilesOnly = IsChecked(ControlId::CheckBoxFilesOnly);
  for (const EnabledState& state : EnablingRule(clicked, marks)) {
    EnableWindow(Control(state.Control), state.Enabled);
  }
}

bool TFormMain::IsChecked(ControlId id) const {
  return SendMessageW(Control(id), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

bool TFormMain::BecameChecked(ControlId id) {
  const std::size_t index = static_cast<std::size_t>(id);
  if (!IsChecked(id) || m_checked[index]) return false;
  // In each group box only the checked radio button is a tab stop.
  for (ControlId radio : RadioButtonsOf(ControlId(Described(id).Parent))) {
    m_checked[static_cast<std::size_t>(radio)] = radio == id;
    HWND control = Control(radio);
    const LONG_PTR style = GetWindowLongPtrW(control, GWL_STYLE);
    SetWindowLongPtrW(control, GWL_STYLE, radio == id ? style | WS_TABSTOP : style & ~WS_TABSTOP);
  }
  return true;
}

std::wstring TFormMain::TextOf(ControlId id) const {
  HWND control = Control(id);
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(control)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(GetWindowTextW(control, text.data(), int(text.size()))));
  return text;
}

std::optional<ControlId> TFormMain::ControlOf(HWND control) const {
  for (std::size_t i = 0; i < kControlCount; ++i) {
    if (m_controls[i] == control) return ControlId(i);
  }
  return std::nullopt;
}

void TFormMain::Clicked(HWND control) {
  const std::optional<ControlId> id = ControlOf(control);
  if (!id) return;
  const auto guarded = [this](void (TFormMain::*handler)()) {
    RunGuarded(m_window, [this, handler] { (this->*handler)(); });
  };
  switch (*id) {
    case ControlId::ButtonStart:
      guarded(&TFormMain::ButtonStartClick);
      if (m_closeRequested) {
        m_closeRequested = false;
        DestroyWindow(m_window);
      }
      break;
    case ControlId::ButtonOpenResult:
      guarded(&TFormMain::ButtonOpenResultClick);
      break;
    case ControlId::ButtonAbort:
      guarded(&TFormMain::ButtonAbortClick);
      break;
    // A check box's click comes after each change by mouse or Space.
    case ControlId::CheckBoxFileNames:
      guarded(&TFormMain::CheckBoxFileNamesClick);
      break;
    case ControlId::CheckBoxFilesOnly:
      guarded(&TFormMain::CheckBoxFilesOnlyClick);
      break;
    // A radio button's click also comes for the one already checked, and for one that the
    // keyboard merely puts the focus on; its handler runs when it becomes the checked one.
    case ControlId::RadioButtonResultTree:
      if (BecameChecked(*id)) guarded(&TFormMain::RadioButtonResultTreeClick);
      break;
    case ControlId::RadioButtonResultFlat:
      if (BecameChecked(*id)) guarded(&TFormMain::RadioButtonResultFlatClick);
      break;
    case ControlId::RadioButtonDos:
    case ControlId::RadioButtonWin:
      BecameChecked(*id);
      break;
    default:
      break;
  }
}

LRESULT CALLBACK TFormMain::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* form = static_cast<TFormMain*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    form->m_window = window;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
  }
  auto* form = reinterpret_cast<TFormMain*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (form == nullptr) return DefWindowProcW(window, message, wParam, lParam);
  return form->HandleMessage(message, wParam, lParam);
}

LRESULT TFormMain::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      // Controls only: Enter and Esc outside a button come as IDOK and IDCANCEL without a
      // control, and press nothing.
      if (lParam != 0 && HIWORD(wParam) == BN_CLICKED) Clicked(reinterpret_cast<HWND>(lParam));
      return 0;
    case DM_GETDEFID: {
      // Enter presses the focused button, and no other: the dialog navigation asks for the
      // default button, which is the focused one while a button has the focus.
      HWND focus = GetFocus();
      const std::optional<ControlId> id = ControlOf(focus);
      if (!id || Described(*id).Kind != ControlKind::Button || !IsWindowEnabled(focus)) return 0;
      return MAKELRESULT(GetDlgCtrlID(focus), DC_HASDEFID);
    }
    case WM_ACTIVATE:
      // Not a dialog: the window keeps its focused control across activation itself.
      if (LOWORD(wParam) == WA_INACTIVE) {
        HWND focus = GetFocus();
        if (focus != nullptr && IsChild(m_window, focus)) m_focus = focus;
      } else if (HIWORD(wParam) == 0) {
        const bool usable = m_focus != nullptr && IsWindowEnabled(m_focus);
        SetFocus(usable ? m_focus : Control(ControlId::EditStartDir));
      }
      return 0;
    case WM_DPICHANGED: {
      Scale(HIWORD(wParam));
      const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
      SetWindowPos(m_window, nullptr, suggested->left, suggested->top, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_CLOSE:
      // During a run the close waits until the run has returned.
      if (m_inStartClick) {
        m_closeRequested = true;
      } else {
        DestroyWindow(m_window);
      }
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(m_window, message, wParam, lParam);
  }
}

}  // namespace kestrune
