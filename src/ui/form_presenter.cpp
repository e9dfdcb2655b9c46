#include "ui/form_presenter.h"

#include <algorithm>
#include <exception>
#include <iterator>
#include <new>

#include "listing/start_values.h"

namespace kestrune {

void RunGuarded(const std::function<void()>& handler,
                const std::function<void(const std::string&)>& show) {
  // Nothing may leave a handler by an exception: the toolkit's frames lie between it and
  // the event loop.
  try {
    handler();
  } catch (const std::bad_alloc&) {
    show("Не хватает памяти");
  } catch (const std::exception& error) {
    show(error.what());
  } catch (...) {
    show("Неизвестная ошибка");
  }
}

FormPresenter::FormPresenter(FormView& view)
    : m_view(view), m_run(*this, kWindowResultBufferSize) {}

namespace {

// The click handler of each control that has one.
struct ClickHandler {
  ControlId Control;
  void (FormPresenter::*Handler)();
};
constexpr ClickHandler kClickHandlers[] = {
    {ControlId::ButtonStart, &FormPresenter::ButtonStartClick},
    {ControlId::ButtonOpenResult, &FormPresenter::ButtonOpenResultClick},
    {ControlId::ButtonAbort, &FormPresenter::ButtonAbortClick},
    {ControlId::CheckBoxFileNames, &FormPresenter::CheckBoxFileNamesClick},
    {ControlId::CheckBoxFilesOnly, &FormPresenter::CheckBoxFilesOnlyClick},
    {ControlId::RadioButtonResultTree, &FormPresenter::RadioButtonResultTreeClick},
    {ControlId::RadioButtonResultFlat, &FormPresenter::RadioButtonResultFlatClick},
};

}  // namespace

void FormPresenter::Clicked(ControlId id) {
  const auto* found = std::find_if(std::begin(kClickHandlers), std::end(kClickHandlers),
                                   [id](const ClickHandler& row) { return row.Control == id; });
  if (found == std::end(kClickHandlers)) return;
  const auto handler = found->Handler;
  RunGuarded([this, handler] { (this->*handler)(); },
             [this](const std::string& text) { m_view.ShowException(text); });
  if (id == ControlId::ButtonStart && m_closeRequested) {
    m_closeRequested = false;
    m_view.Close();
  }
}

bool FormPresenter::FormCloseQuery() {
  // The run goes on to its end; the window closes when it has returned.
  if (m_running) m_closeRequested = true;
  return !m_running;
}

void FormPresenter::FormCreate(const std::vector<std::string>& arguments) {
  const StartValues values = StartValuesFromArguments(arguments);
  m_view.SetFieldText(ControlId::EditStartDir, values.StartDir);
  m_startDirNative = values.StartDir;
  m_startDirShown = m_view.FieldText(ControlId::EditStartDir);
  m_view.SetFieldText(ControlId::EditMaxLevel, values.MaxLevel);
  m_view.SetFieldText(ControlId::EditResultFile, kDefaultResultFile);
}

void FormPresenter::ButtonStartClick() {
  ControlValues controls;
  // While the field still shows the text of the bytes it was given, the run takes the
  // bytes themselves.
  const std::string startDir = m_view.FieldText(ControlId::EditStartDir);
  controls.StartDir = startDir == m_startDirShown ? m_startDirNative : startDir;
  controls.MaxLevel = m_view.FieldText(ControlId::EditMaxLevel);
  controls.FilePrefix = m_view.FieldText(ControlId::EditFileChar);
  controls.ResultFile = m_view.FieldText(ControlId::EditResultFile);
  controls.FileNames = m_view.IsChecked(ControlId::CheckBoxFileNames);
  controls.FilesOnly = m_view.IsChecked(ControlId::CheckBoxFilesOnly);
  controls.DirsUpper = m_view.IsChecked(ControlId::CheckBoxDirsUpper);
  controls.FilesLower = m_view.IsChecked(ControlId::CheckBoxFilesLower);
  controls.View =
      m_view.IsChecked(ControlId::RadioButtonResultFlat) ? ResultView::Flat : ResultView::Tree;
  controls.Encoding = m_view.IsChecked(ControlId::RadioButtonDos) ? TextEncoding::Dos866
                                                                  : TextEncoding::Windows1251;
  struct RunScope {
    bool& Running;
    ~RunScope() { Running = false; }
  };
  m_running = true;
  const RunScope scope{m_running};
  m_lastDispatch.reset();
  m_run.ButtonStartClick(controls);
}

void FormPresenter::ButtonOpenResultClick() {
  m_view.OpenFile(m_view.FieldText(ControlId::EditResultFile));
}

void FormPresenter::ButtonAbortClick() {
  m_run.ButtonAbortClick();
}

void FormPresenter::CheckBoxFileNamesClick() {
  ApplyEnablingRule(ControlId::CheckBoxFileNames);
}

void FormPresenter::RadioButtonResultFlatClick() {
  ApplyEnablingRule(ControlId::RadioButtonResultFlat);
}

void FormPresenter::RadioButtonResultTreeClick() {
  ApplyEnablingRule(ControlId::RadioButtonResultTree);
}

void FormPresenter::CheckBoxFilesOnlyClick() {
  ApplyEnablingRule(ControlId::CheckBoxFilesOnly);
}

void FormPresenter::ApplyEnablingRule(ControlId clicked) {
  CheckMarks marks;
  marks.FileNames = m_view.IsChecked(ControlId::CheckBoxFileNames);
  marks.View =
      m_view.IsChecked(ControlId::RadioButtonResultFlat) ? ResultView::Flat : ResultView::Tree;
  marks.FilesOnly = m_view.IsChecked(ControlId::CheckBoxFilesOnly);
  for (const EnabledState& state : EnablingRule(clicked, marks)) {
    m_view.SetEnabled(state.Control, state.Enabled);
  }
}

// A run enables Abort, then disables Start; at its end it disables Abort, then enables
// Start.
void FormPresenter::SetStartEnabled(bool enabled) {
  if (!enabled) {
    // During the run Space or Enter aborts it.
    m_view.SetFocus(ControlId::ButtonAbort);
    m_view.SetEnabled(ControlId::ButtonStart, false);
    return;
  }
  m_view.SetEnabled(ControlId::ButtonStart, true);
  // Back to Start, unless the user has put the focus elsewhere during the run.
  if (m_focusBackToStart) m_view.SetFocus(ControlId::ButtonStart);
  m_focusBackToStart = false;
}

void FormPresenter::SetAbortEnabled(bool enabled) {
  if (!enabled && m_view.FocusedControl() == ControlId::ButtonAbort) {
    // A button disabled with the focus would pass it on to the next control (Open result,
    // where the next Enter would open the file); the window holds it until Start is back.
    m_view.SetFocus(std::nullopt);
    m_focusBackToStart = true;
  }
  m_view.SetEnabled(ControlId::ButtonAbort, enabled);
}

void FormPresenter::ShowErrorBox(const std::string& text) {
  m_view.ShowErrorBox(text);
}

void FormPresenter::ShowMessage(const std::string& text) {
  m_view.ShowMessage(text);
}

void FormPresenter::ProcessMessages() {
  const auto now = std::chrono::steady_clock::now();
  if (m_lastDispatch && now - *m_lastDispatch < kDispatchInterval) return;
  m_view.DispatchPendingEvents();
  m_lastDispatch = std::chrono::steady_clock::now();
}

}  // namespace kestrune
