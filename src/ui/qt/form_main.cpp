#include "ui/qt/form_main.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QUrl>

#include "listing/listing_run.h"
#include "listing/start_values.h"
#include "ui/qt/message_boxes.h"
#include "ui/qt/path_edit.h"

namespace kestrune {

TFormMain* FormMain = nullptr;

namespace {

// The result file's buffer: small, so that the file grows while the user watches.
constexpr std::size_t kResultBufferSize = 128;
// Pending events are dispatched at most this often during a walk: often enough for a live
// window and a prompt Abort, rarely enough to cost nothing next to the walk itself.
constexpr qint64 kDispatchIntervalMs = 5;

// The window's side of a listing run: its two buttons, its two message boxes and the
// dispatching of pending events.
class WindowHost final : public ListingHost {
 public:
  void Begin(TFormMain* form) {
    m_form = form;
    m_sinceDispatch.invalidate();
  }

  void SetStartEnabled(bool enabled) override {
    QPushButton* start = m_form->ButtonStart;
    if (!enabled) m_focusTakenFromStart = TakeFocusFrom(start);
    start->setEnabled(enabled);
    if (enabled && m_focusTakenFromStart) {
      m_focusTakenFromStart = false;
      // Back to Start, unless the user has put the focus elsewhere during the run.
      if (m_form->focusWidget() == m_form) start->setFocus(Qt::OtherFocusReason);
    }
  }
  void SetAbortEnabled(bool enabled) override {
    if (!enabled) TakeFocusFrom(m_form->ButtonAbort);
    m_form->ButtonAbort->setEnabled(enabled);
  }
  void ShowErrorBox(const std::string& text) override {
    kestrune::ShowErrorBox(m_form, QString::fromStdString(text));
  }
  void ShowMessage(const std::string& text) override {
    ShowPlainMessage(m_form, QString::fromStdString(text));
  }
  void ProcessMessages() override {
    if (m_sinceDispatch.isValid() && m_sinceDispatch.elapsed() < kDispatchIntervalMs) return;
    QCoreApplication::processEvents();
    m_sinceDispatch.start();
  }

 private:
  // A button disabled with the focus would pass it on to the next control (Abort after
  // Start, Open result after Abort); the window itself takes it instead, and there keys
  // press no button. True when the button had the focus.
  bool TakeFocusFrom(QPushButton* button) {
    if (m_form->focusWidget() != button) return false;
    m_form->setFocus(Qt::OtherFocusReason);
    return true;
  }

  TFormMain* m_form = nullptr;
  QElapsedTimer m_sinceDispatch;
  bool m_focusTakenFromStart = false;
};

// The options, the run state and the result file live as long as the program, beside the
// window; each Start reloads the options from the window's controls.
WindowHost g_host;
ListingRun g_run(g_host, kResultBufferSize);

std::string NativeText(const QString& text) {
  return QFile::encodeName(text).toStdString();
}

}  // namespace

TFormMain::TFormMain(const std::vector<std::string>& arguments, QWidget* parent) : QWidget(parent) {
  CreateControls();
  SetTabOrder();
  EditStartDir->setFocus();
  // The check marks are in place before the handlers are bound, so none runs now.
  BindHandlers();
  FormCreate(arguments);
}

TFormMain::~TFormMain() {
  if (FormMain == this) FormMain = nullptr;
}

void TFormMain::FormCreate(const std::vector<std::string>& arguments) {
  const StartValues values = StartValuesFromArguments(arguments);
  m_startDirNative = values.StartDir;
  m_startDirText = QFile::decodeName(values.StartDir.c_str());
  EditStartDir->setText(m_startDirText);
  EditMaxLevel->setText(QString::fromStdString(values.MaxLevel));
  EditResultFile->setText(QString::fromUtf8(kDefaultResultFile));
}

void TFormMain::ButtonStartClick() {
  ControlValues controls;
  // Bytes that are not UTF-8 don't survive the field's text; while the text is still the
  // one they gave, the run takes the bytes themselves.
  const QString startDir = EditStartDir->text();
  controls.StartDir = startDir == m_startDirText ? m_startDirNative : NativeText(startDir);
  controls.MaxLevel = EditMaxLevel->text().toStdString();
  controls.FilePrefix = EditFileChar->text().toStdString();
  controls.ResultFile = NativeText(EditResultFile->text());
  controls.FileNames = CheckBoxFileNames->isChecked();
  controls.FilesOnly = CheckBoxFilesOnly->isChecked();
  controls.DirsUpper = CheckBoxDirsUpper->isChecked();
  controls.FilesLower = CheckBoxFilesLower->isChecked();
  controls.View = RadioButtonResultFlat->isChecked() ? ResultView::Flat : ResultView::Tree;
  controls.Encoding =
      RadioButtonDos->isChecked() ? TextEncoding::Dos866 : TextEncoding::Windows1251;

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
  const QString name = EditResultFile->text();
  // The desktop wants an absolute file URL; a relative name means the current folder, as
  // it does for Start. An empty name stays empty and opens nothing.
  const QString path = name.isEmpty() ? name : QDir::current().absoluteFilePath(name);
  QDesktopServices::openUrl(QUrl::fromLocalFile(path));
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
  marks.FileNames = CheckBoxFileNames->isChecked();
  marks.View = RadioButtonResultFlat->isChecked() ? ResultView::Flat : ResultView::Tree;
  marks.FilesOnly = CheckBoxFilesOnly->isChecked();
  for (const EnabledState& state : EnablingRule(clicked, marks)) {
    Control(state.Control)->setEnabled(state.Enabled);
  }
}

void TFormMain::closeEvent(QCloseEvent* event) {
  if (m_inStartClick) {
    // The run goes on to its end; the window closes when it has returned.
    m_closeRequested = true;
    event->ignore();
    return;
  }
  QWidget::closeEvent(event);
}

void TFormMain::BindHandlers() {
  connect(ButtonStart, &QPushButton::clicked, this, [this] {
    RunGuarded(this, [this] { ButtonStartClick(); });
    if (m_closeRequested) {
      m_closeRequested = false;
      close();
    }
  });
  connect(ButtonOpenResult, &QPushButton::clicked, this,
          [this] { RunGuarded(this, [this] { ButtonOpenResultClick(); }); });
  connect(ButtonAbort, &QPushButton::clicked, this,
          [this] { RunGuarded(this, [this] { ButtonAbortClick(); }); });
  // A check box's clicked comes after each change by mouse or Space, never from code.
  connect(CheckBoxFileNames, &QCheckBox::clicked, this,
          [this] { RunGuarded(this, [this] { CheckBoxFileNamesClick(); }); });
  connect(CheckBoxFilesOnly, &QCheckBox::clicked, this,
          [this] { RunGuarded(this, [this] { CheckBoxFilesOnlyClick(); }); });
  // A radio button's clicked also comes for the one already checked; toggled(true) comes
  // exactly when it becomes the checked one, after the other has lost its mark.
  connect(RadioButtonResultTree, &QRadioButton::toggled, this, [this](bool checked) {
    if (checked) RunGuarded(this, [this] { RadioButtonResultTreeClick(); });
  });
  connect(RadioButtonResultFlat, &QRadioButton::toggled, this, [this](bool checked) {
    if (checked) RunGuarded(this, [this] { RadioButtonResultFlatClick(); });
  });
}

}  // namespace kestrune
