// The main window: every input of a listing run, Start, Abort and Open result.
#pragma once

#include <array>
#include <string>
#include <vector>

#include <QWidget>

#include "ui/form_description.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace kestrune {

class PathEdit;

/// The program's only window. The controls are its public members, named as the user's
/// guide names them; the options live in the controls until Start copies them.
class TFormMain : public QWidget {
  Q_OBJECT

 public:
  /// Builds the window with its controls in their first state, then runs FormCreate with
  /// the program's arguments (without the program's own name).
  explicit TFormMain(const std::vector<std::string>& arguments, QWidget* parent = nullptr);
  ~TFormMain() override;

  QGroupBox* GroupBoxCodePage;
  QRadioButton* RadioButtonDos;
  QRadioButton* RadioButtonWin;
  PathEdit* EditStartDir;
  PathEdit* EditResultFile;
  QLabel* LabelStartDir;
  QLabel* LabelResultFile;
  QPushButton* ButtonOpenResult;
  QPushButton* ButtonStart;
  QPushButton* ButtonAbort;
  QLabel* LabelMaxLevel;
  QLineEdit* EditMaxLevel;
  QLineEdit* EditFileChar;
  QLabel* LabelFileChar;
  QCheckBox* CheckBoxFileNames;
  QGroupBox* GroupBoxResultView;
  QRadioButton* RadioButtonResultTree;
  QRadioButton* RadioButtonResultFlat;
  QCheckBox* CheckBoxDirsUpper;
  QCheckBox* CheckBoxFilesLower;
  QCheckBox* CheckBoxFilesOnly;

  /// The control of `id`: the same widget as its member above.
  QWidget* Control(ControlId id) const { return m_controls[static_cast<std::size_t>(id)]; }

  /// Fills the start folder, the depth limit and the result file name from the arguments
  /// or their defaults. Touches nothing else.
  void FormCreate(const std::vector<std::string>& arguments);
  /// One listing run with the window's controls; returns when the run is over.
  void ButtonStartClick();
  /// Hands the result file's name, as the field shows it, to the desktop; shows nothing.
  void ButtonOpenResultClick();
  /// Asks the run under way to enter no further folder.
  void ButtonAbortClick();
  // The enabling rules: each sets enabled states from the check marks, none changes a mark.
  void CheckBoxFileNamesClick();
  void RadioButtonResultFlatClick();
  void RadioButtonResultTreeClick();
  void CheckBoxFilesOnlyClick();

 protected:
  /// A close during a run is kept until the run has returned.
  void closeEvent(QCloseEvent* event) override;
  /// The first move after the window manager has framed the shown window centres the whole
  /// window, frame included.
  void moveEvent(QMoveEvent* event) override;

 private:
  /// Makes every control of the window's description in its first state.
  void CreateControls();
  QWidget* MakeControl(const ControlRow& row, QWidget* parent);
  void SetTabOrder();
  /// Sets the enabled states that the enabling rule of `clicked` gives for the check marks.
  void ApplyEnablingRule(ControlId clicked);
  void BindHandlers();
  /// Puts the window, with as much of its frame as is known, in the middle of its screen.
  void CentreOnDesktop();
  /// The start folder that FormCreate put in its field, as the native bytes it was given,
  /// and the text the field showed for them.
  std::string m_startDirNative;
  QString m_startDirText;
  std::array<QWidget*, kControlCount> m_controls{};
  bool m_inStartClick = false;
  bool m_closeRequested = false;
  bool m_centredWithFrame = false;
};

/// The program's window, once it has been created.
extern TFormMain* FormMain;

}  // namespace kestrune
