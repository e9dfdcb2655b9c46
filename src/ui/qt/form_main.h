// The main window: every input of a listing run, Start, Abort and Open result.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include <QWidget>

#include "ui/form_description.h"
#include "ui/form_presenter.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace kestrune {

class PathEdit;

/// The program's only window: its controls, the public members named as the user's guide
/// names them, and the view through which its presenter acts on them. The options live in
/// the controls until Start copies them.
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

  /// The window's behaviour: its handlers (FormCreate, ButtonStartClick, ...) and its runs.
  FormPresenter& Presenter() { return *m_presenter; }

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
  void BindHandlers();

  /// Puts the window, with as much of its frame as is known, in the middle of its screen.
  void CentreOnDesktop();
  std::array<QWidget*, kControlCount> m_controls{};
  /// The FormView of the controls above.
  class ControlsView;
  std::unique_ptr<ControlsView> m_view;
  std::unique_ptr<FormPresenter> m_presenter;
  bool m_centredWithFrame = false;
};

/// The program's window, once it has been created.
extern TFormMain* FormMain;

}  // namespace kestrune
