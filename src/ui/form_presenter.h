// What the main window does, whichever toolkit draws it: the handlers of its controls, what
// Start reads from which control, where the keyboard focus goes during and after a run, and
// what a close during a run does. Each toolkit's window is its controls and a FormView.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "listing/listing_run.h"
#include "ui/form_description.h"

namespace kestrune {

/// The window's controls as its behaviour uses them. Texts are native (UTF-8).
class FormView {
 public:
  virtual ~FormView() = default;
  /// The text of an edit field, as the system names files with it.
  virtual std::string FieldText(ControlId field) const = 0;
  virtual void SetFieldText(ControlId field, const std::string& text) = 0;
  /// The check mark of a check box or a radio button.
  virtual bool IsChecked(ControlId id) const = 0;
  virtual void SetEnabled(ControlId id, bool enabled) = 0;
  /// The control that has the keyboard focus in the window (the one that will have it
  /// when the window is active again); none when the window itself has it, or a part of
  /// a control that is not in the window's table.
  virtual std::optional<ControlId> FocusedControl() const = 0;
  /// Puts the focus on `id`, or on the window itself (none), where keys press no button.
  virtual void SetFocus(std::optional<ControlId> id) = 0;
  /// Handles the events that are waiting for the program: clicks, keys, painting.
  virtual void DispatchPendingEvents() = 0;
  /// A modal box captioned "Ошибка" with the error icon.
  virtual void ShowErrorBox(const std::string& text) = 0;
  /// The plain modal box captioned with the program's title.
  virtual void ShowMessage(const std::string& text) = 0;
  /// The box of an exception that escaped a handler: captioned with the program's title,
  /// with the error icon.
  virtual void ShowException(const std::string& text) = 0;
  /// Hands the file `name` (the field's text) to the desktop's "open"; shows nothing.
  virtual void OpenFile(const std::string& name) = 0;
  /// Closes the window now.
  virtual void Close() = 0;
};

/// Runs one handler of a window. An exception that escapes it is shown with `show` and
/// goes no further, so the window goes on.
void RunGuarded(const std::function<void()>& handler,
                const std::function<void(const std::string&)>& show);

/// The result file's buffer in the window: small, so that the file grows while the user
/// watches.
inline constexpr std::size_t kWindowResultBufferSize = 128;

/// Pending events are dispatched at most this often during a walk: often enough for a live
/// window and a prompt Abort, rarely enough to cost nothing next to the walk itself.
inline constexpr std::chrono::milliseconds kDispatchInterval{5};

/// The behaviour of the main window over its view. The handlers are the window's; each
/// toolkit calls Clicked and FormCloseQuery from its events.
class FormPresenter final : private ListingHost {
 public:
  explicit FormPresenter(FormView& view);

  /// The click event of `id`, run as a handler of the window: a button's, a check box's
  /// after each change of its mark, a radio button's when it has just become the checked
  /// one. A close asked for during a run takes effect when Start's run has returned.
  void Clicked(ControlId id);
  /// Whether the window may close now. During a run it may not: it closes when the run has
  /// returned.
  bool FormCloseQuery();

  /// Fills the start folder, the depth limit and the result file name from the arguments
  /// or their defaults. Touches nothing else.
  void FormCreate(const std::vector<std::string>& arguments);
  /// One listing run with the window's controls; returns when the run is over. While it
  /// lasts the focus is on Abort; after it, back on Start unless the user has moved it.
  void ButtonStartClick();
  /// Hands the result file's name, as the field shows it, to the desktop.
  void ButtonOpenResultClick();
  /// Asks the run under way to enter no further folder.
  void ButtonAbortClick();
  // The enabling rules: each sets enabled states from the check marks, none changes a mark.
  void CheckBoxFileNamesClick();
  void RadioButtonResultFlatClick();
  void RadioButtonResultTreeClick();
  void CheckBoxFilesOnlyClick();

  /// The window's listing runs: the options, the run state and the result file, which live
  /// as long as the window. Tests give it their folders (SetSystem) and jobs here.
  ListingRun& Listing() { return m_run; }
  /// True while Start's run lasts.
  bool Running() const { return m_running; }

 private:
  void ApplyEnablingRule(ControlId clicked);
  // The run's side of the window: its two buttons, its boxes and the dispatching.
  void SetStartEnabled(bool enabled) override;
  void SetAbortEnabled(bool enabled) override;
  void ShowErrorBox(const std::string& text) override;
  void ShowMessage(const std::string& text) override;
  void ProcessMessages() override;

  FormView& m_view;
  ListingRun m_run;
  /// The start folder that FormCreate put in its field, as the native bytes it was given,
  /// and the text the field showed for them: bytes that are not the toolkit's text don't
  /// survive the field.
  std::string m_startDirNative;
  std::string m_startDirShown;
  bool m_running = false;
  bool m_closeRequested = false;
  /// The focus was on Abort when the run ended: it goes back to Start.
  bool m_focusBackToStart = false;
  std::optional<std::chrono::steady_clock::time_point> m_lastDispatch;
};

}  // namespace kestrune
