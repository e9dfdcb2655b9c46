#include "ui/win32/form_main.h"

#include <shellapi.h>

#include "platform/wide_path_windows.h"
#include "ui/win32/message_boxes.h"
#include "ui/win32/path_edit.h"

namespace kestrune {

TFormMain* FormMain = nullptr;

// The window's controls as its presenter uses them.
class TFormMain::ControlsView final : public FormView {
 public:
  explicit ControlsView(TFormMain& form) : m_form(form) {}

  std::string FieldText(ControlId field) const override { return NativeText(m_form.TextOf(field)); }
  void SetFieldText(ControlId field, const std::string& text) override {
    SetWindowTextW(m_form.Control(field), WideText(text).c_str());
  }
  bool IsChecked(ControlId id) const override { return m_form.IsChecked(id); }
  void SetEnabled(ControlId id, bool enabled) override {
    EnableWindow(m_form.Control(id), enabled);
  }
  // While the window is not active, its focused control is the one it gets back on
  // activation.
  std::optional<ControlId> FocusedControl() const override {
    return m_form.ControlOf(IsActive() ? GetFocus() : m_form.m_focus);
  }
  void SetFocus(std::optional<ControlId> id) override {
    HWND target = id ? m_form.Control(*id) : m_form.m_window;
    if (IsActive()) {
      ::SetFocus(target);
    } else {
      m_form.m_focus = target;
    }
  }
  void DispatchPendingEvents() override {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) {
        // For the message loop, once the run has returned.
        PostQuitMessage(static_cast<int>(message.wParam));
        break;
      }
      DispatchWindowMessage(m_form.m_window, message);
    }
  }
  void ShowErrorBox(const std::string& text) override {
    kestrune::ShowErrorBox(m_form.m_window, text);
  }
  void ShowMessage(const std::string& text) override { ShowPlainMessage(m_form.m_window, text); }
  void ShowException(const std::string& text) override {
    kestrune::ShowException(m_form.m_window, text);
  }
  void OpenFile(const std::string& name) override {
    ShellExecuteW(m_form.m_window, L"open", WideText(name).c_str(), nullptr, nullptr,
                  SW_SHOWNORMAL);
  }
  void Close() override { DestroyWindow(m_form.m_window); }

 private:
  bool IsActive() const { return GetActiveWindow() == m_form.m_window; }

  TFormMain& m_form;
};

void DispatchWindowMessage(HWND window, MSG& message) {
  if (IsDialogMessageW(window, &message)) return;
  TranslateMessage(&message);
  DispatchMessageW(&message);
}

TFormMain::TFormMain(const std::vector<std::string>& arguments)
    : m_view(std::make_unique<ControlsView>(*this)),
      m_presenter(std::make_unique<FormPresenter>(*m_view)) {
  CreateWindowAndControls();
  // The check marks are in place, and setting a mark from the program runs no handler.
  m_presenter->FormCreate(arguments);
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
  switch (Described(*id).Kind) {
    case ControlKind::Button:
    // A check box's click comes after each change by mouse or Space.
    case ControlKind::CheckBox:
      m_presenter->Clicked(*id);
      break;
    // A radio button's click also comes for the one already checked, and for one that the
    // keyboard merely puts the focus on; its handler runs when it becomes the checked one.
    case ControlKind::RadioButton:
      if (BecameChecked(*id)) m_presenter->Clicked(*id);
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
      if (m_presenter->FormCloseQuery()) DestroyWindow(m_window);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(m_window, message, wParam, lParam);
  }
}

}  // namespace kestrune
