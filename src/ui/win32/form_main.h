// The main window, drawn with the system's own controls: every input of a listing run,
// Start, Abort and Open result.
#pragma once

#include <windows.h>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/form_description.h"
#include "ui/form_presenter.h"

namespace kestrune {

class PathEdit;

/// The program's only window, made from the window's description: its controls and the view
/// through which its presenter acts on them. The options live in the controls until Start
/// copies them.
class TFormMain {
 public:
  /// Creates the window, not yet shown, with its controls in their first state, then runs
  /// FormCreate with the program's arguments (without the program's own name, UTF-8).
  explicit TFormMain(const std::vector<std::string>& arguments);
  ~TFormMain();
  TFormMain(const TFormMain&) = delete;
  TFormMain& operator=(const TFormMain&) = delete;

  HWND Handle() const { return m_window; }
  /// The control of `id`.
  HWND Control(ControlId id) const { return m_controls[static_cast<std::size_t>(id)]; }
  /// The field of EditStartDir or EditResultFile.
  PathEdit& PathField(ControlId id) const;

  /// Shows the window with the system's show command and dispatches messages until it is
  /// closed.
  void Run(int showCommand);

  /// The window's behaviour: its handlers (FormCreate, ButtonStartClick, ...) and its runs.
  FormPresenter& Presenter() { return *m_presenter; }

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
  void Clicked(HWND control);
  std::optional<ControlId> ControlOf(HWND control) const;

  // Making the window (form_main_layout.cpp).
  void CreateWindowAndControls();
  void CreateChildren(int parent, HWND parentWindow);
  /// Font, places and sizes for a screen of `dpi` pixels per inch.
  void Scale(UINT dpi);
  /// Each edit field's label just before it in the order of the window's children.
  void PutLabelsBeforeFields();
  void AddHints();
  /// Puts the whole window, frame included, in the middle of the desktop.
  void CentreOnDesktop();

  bool IsChecked(ControlId id) const;
  /// True when the radio button `id` has just become the checked one of its group box;
  /// it then is its group's tab stop.
  bool BecameChecked(ControlId id);
  std::wstring TextOf(ControlId id) const;

  HWND m_window = nullptr;
  std::array<HWND, kControlCount> m_controls{};
  std::array<bool, kControlCount> m_checked{};
  std::unique_ptr<PathEdit> m_startDirField;
  std::unique_ptr<PathEdit> m_resultFileField;
  HFONT m_font = nullptr;
  HWND m_hints = nullptr;
  UINT m_dpi = USER_DEFAULT_SCREEN_DPI;
  /// The control that had the focus when the window was last deactivated.
  HWND m_focus = nullptr;
  /// The FormView of the controls above.
  class ControlsView;
  std::unique_ptr<ControlsView> m_view;
  std::unique_ptr<FormPresenter> m_presenter;
};

/// The program's window, once it has been created.
extern TFormMain* FormMain;

/// Dispatches one message of the program's thread: the keyboard navigation of `window` (Tab,
/// the arrow keys in a group box, Enter on the focused button) first.
void DispatchWindowMessage(HWND window, MSG& message);

}  // namespace kestrune
