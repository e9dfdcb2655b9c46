// The window's controls, made from the window's description.
#include <algorithm>
#include <climits>

#include <QCheckBox>
#include <QFont>
#include <QGroupBox>
#include <QLabel>
#include <QMoveEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>

#include "ui/form_description.h"
#include "ui/qt/form_main.h"
#include "ui/qt/group_box_style.h"
#include "ui/qt/path_edit.h"

namespace kestrune {
namespace {

QPushButton* MakeButton(const QString& caption, QWidget* parent) {
  auto* button = new QPushButton(caption, parent);
  // No default button: Enter presses a button only while it has the focus.
  button->setAutoDefault(true);
  button->setDefault(false);
  return button;
}

PathEdit* MakePathEdit(PathEdit::Kind kind, QWidget* parent) {
  auto* field = new PathEdit(kind, parent);
  if (kind == PathEdit::Kind::File) {
    field->SetFileDialog(QString::fromUtf8(kResultFileDialogTitle),
                         QString::fromUtf8(kResultFileDialogFilter));
  }
  return field;
}

QFont WindowFont() {
  QFont font;
  // The window's font where it is installed; otherwise a sans serif of the same height
  // whose captions fit the same places (Arial's widths come closest; DejaVu Sans is far
  // wider).
  font.setFamilies({QString::fromUtf8(kFormMain.FontName), QStringLiteral("Liberation Sans"),
                    QStringLiteral("Arimo"), QStringLiteral("Arial"),
                    QStringLiteral("DejaVu Sans Condensed"), QStringLiteral("DejaVu Sans")});
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(kFormMain.FontPixels);
  return font;
}

template <typename Control>
Control* As(QWidget* control) {
  return static_cast<Control*>(control);
}

}  // namespace

QWidget* TFormMain::MakeControl(const ControlRow& row, QWidget* parent) {
  const QString caption = row.Caption != nullptr ? QString::fromUtf8(row.Caption) : QString();
  switch (row.Kind) {
    case ControlKind::GroupBox: {
      auto* box = new QGroupBox(caption, parent);
      DrawTitleOnFrameLine(box);
      return box;
    }
    case ControlKind::RadioButton: {
      auto* radio = new QRadioButton(caption, parent);
      radio->setChecked(row.Checked);
      return radio;
    }
    case ControlKind::CheckBox: {
      auto* check = new QCheckBox(caption, parent);
      check->setChecked(row.Checked);
      return check;
    }
    case ControlKind::FolderEdit:
    case ControlKind::FileEdit:
    case ControlKind::Edit: {
      QLineEdit* field = row.Kind == ControlKind::Edit ? new QLineEdit(caption, parent)
                         : row.Kind == ControlKind::FolderEdit
                             ? MakePathEdit(PathEdit::Kind::Folder, parent)
                             : MakePathEdit(PathEdit::Kind::File, parent);
      // The edit fields take any text of any length: Start checks what it needs.
      field->setMaxLength(INT_MAX);
      return field;
    }
    case ControlKind::Label:
      return new QLabel(caption, parent);
    case ControlKind::Button:
      return MakeButton(caption, parent);
  }
  return nullptr;
}

void TFormMain::CreateControls() {
  setWindowTitle(QString::fromUtf8(kFormMain.Caption));
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  setFixedSize(kFormMain.ClientWidth, kFormMain.ClientHeight);
  setFont(WindowFont());

  // A group box comes before its radio buttons in the description.
  for (std::size_t i = 0; i < kControlCount; ++i) {
    const ControlRow& row = kFormMainControls[i];
    QWidget* parent = row.Parent == kInWindow ? this : m_controls[row.Parent];
    QWidget* control = MakeControl(row, parent);
    const Rect& place = row.Place;
    if (row.AutoSize) {
      control->move(place.Left, place.Top);
      control->adjustSize();
    } else {
      control->setGeometry(place.Left, place.Top, place.Width, place.Height);
    }
    control->setEnabled(row.Enabled);
    if (row.Hint != nullptr) control->setToolTip(QString::fromUtf8(row.Hint));
    // What a screen reader speaks; a label is read as its text.
    if (row.Kind != ControlKind::Label) {
      control->setAccessibleName(QString::fromStdString(AccessibleName(ControlId(i))));
    }
    m_controls[i] = control;
  }

  GroupBoxCodePage = As<QGroupBox>(Control(ControlId::GroupBoxCodePage));
  RadioButtonDos = As<QRadioButton>(Control(ControlId::RadioButtonDos));
  RadioButtonWin = As<QRadioButton>(Control(ControlId::RadioButtonWin));
  EditStartDir = As<PathEdit>(Control(ControlId::EditStartDir));
  EditResultFile = As<PathEdit>(Control(ControlId::EditResultFile));
  LabelStartDir = As<QLabel>(Control(ControlId::LabelStartDir));
  LabelResultFile = As<QLabel>(Control(ControlId::LabelResultFile));
  ButtonOpenResult = As<QPushButton>(Control(ControlId::ButtonOpenResult));
  ButtonStart = As<QPushButton>(Control(ControlId::ButtonStart));
  ButtonAbort = As<QPushButton>(Control(ControlId::ButtonAbort));
  LabelMaxLevel = As<QLabel>(Control(ControlId::LabelMaxLevel));
  EditMaxLevel = As<QLineEdit>(Control(ControlId::EditMaxLevel));
  EditFileChar = As<QLineEdit>(Control(ControlId::EditFileChar));
  LabelFileChar = As<QLabel>(Control(ControlId::LabelFileChar));
  CheckBoxFileNames = As<QCheckBox>(Control(ControlId::CheckBoxFileNames));
  GroupBoxResultView = As<QGroupBox>(Control(ControlId::GroupBoxResultView));
  RadioButtonResultTree = As<QRadioButton>(Control(ControlId::RadioButtonResultTree));
  RadioButtonResultFlat = As<QRadioButton>(Control(ControlId::RadioButtonResultFlat));
  CheckBoxDirsUpper = As<QCheckBox>(Control(ControlId::CheckBoxDirsUpper));
  CheckBoxFilesLower = As<QCheckBox>(Control(ControlId::CheckBoxFilesLower));
  CheckBoxFilesOnly = As<QCheckBox>(Control(ControlId::CheckBoxFilesOnly));

  CentreOnDesktop();
}

void TFormMain::CentreOnDesktop() {
  const QScreen* desktop = screen();
  if (desktop == nullptr) return;
  const QRect area = desktop->geometry();
  const QSize whole = frameGeometry().size();
  move(area.left() + std::max(0, (area.width() - whole.width()) / 2),
       area.top() + std::max(0, (area.height() - whole.height()) / 2));
}

void TFormMain::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  // The frame is known once the window manager has framed the shown window; the window
  // was centred by its client area until then.
  if (m_centredWithFrame || !isVisible() || frameGeometry().size() == size()) return;
  m_centredWithFrame = true;
  CentreOnDesktop();
}

void TFormMain::SetTabOrder() {
  // In each group box only the checked radio button is a tab stop; the arrow keys move
  // between the two (the toolkit's rule for exclusive radio buttons of one parent).
  const std::vector<ControlId> order = TabSequence();
  for (std::size_t i = 1; i < order.size(); ++i) {
    setTabOrder(Control(order[i - 1]), Control(order[i]));
  }
}

}  // namespace kestrune
