// The window's controls: kinds, places, captions, first states and tab order.
#include <algorithm>
#include <climits>
#include <iterator>

#include <QCheckBox>
#include <QFont>
#include <QGroupBox>
#include <QLabel>
#include <QMoveEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>

#include "listing/start_values.h"
#include "ui/application.h"
#include "ui/form_main.h"
#include "ui/group_box_style.h"
#include "ui/path_edit.h"

namespace kestrune {
namespace {

constexpr int kClientWidth = 369;
constexpr int kClientHeight = 258;

template <typename Control>
Control* Place(Control* control, int left, int top, int width, int height) {
  control->setGeometry(left, top, width, height);
  return control;
}

QPushButton* MakeButton(const char* caption, QWidget* parent) {
  auto* button = new QPushButton(QString::fromUtf8(caption), parent);
  // No default button: Enter presses a button only while it has the focus.
  button->setAutoDefault(true);
  button->setDefault(false);
  return button;
}

QLabel* MakeAutoSizedLabel(const char* caption, int left, int top, QWidget* parent) {
  auto* label = new QLabel(QString::fromUtf8(caption), parent);
  label->move(left, top);
  label->adjustSize();
  return label;
}

QFont WindowFont() {
  QFont font;
  // Tahoma where it is installed; otherwise a sans serif of the same height whose captions
  // fit the same places (Arial's widths come closest; DejaVu Sans is far wider).
  font.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("Liberation Sans"),
                    QStringLiteral("Arimo"), QStringLiteral("Arial"),
                    QStringLiteral("DejaVu Sans Condensed"), QStringLiteral("DejaVu Sans")});
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(11);
  return font;
}

}  // namespace

void TFormMain::CreateControls() {
  setWindowTitle(QString::fromUtf8(kApplicationTitle));
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  setFixedSize(kClientWidth, kClientHeight);
  setFont(WindowFont());

  GroupBoxCodePage = Place(new QGroupBox(QStringLiteral(" Кодировка "), this), 240, 48, 121, 57);
  DrawTitleOnFrameLine(GroupBoxCodePage);
  RadioButtonDos =
      Place(new QRadioButton(QStringLiteral("DOS 866"), GroupBoxCodePage), 8, 32, 105, 17);
  RadioButtonWin =
      Place(new QRadioButton(QStringLiteral("Windows 1251"), GroupBoxCodePage), 8, 16, 105, 17);
  RadioButtonWin->setChecked(true);

  EditStartDir = Place(new PathEdit(PathEdit::Kind::Folder, this), 8, 24, 353, 21);
  EditResultFile = Place(new PathEdit(PathEdit::Kind::File, this), 8, 192, 353, 21);
  EditResultFile->SetFileDialog(QStringLiteral("Список"), QStringLiteral("Все файлы (*.*)"));
  LabelStartDir = MakeAutoSizedLabel("Папка, с которой начинать строить дерево:", 8, 8, this);
  LabelResultFile = MakeAutoSizedLabel("Файл, в который поместить результат:", 8, 176, this);

  ButtonOpenResult = Place(MakeButton("Открыть результат", this), 240, 224, 121, 25);
  ButtonOpenResult->setToolTip(
      QStringLiteral("Открывает файл результата программой,\nассоциированной с расширением файла"));
  ButtonStart = Place(MakeButton("Построить дерево", this), 8, 224, 121, 25);
  ButtonAbort = Place(MakeButton("Прервать", this), 140, 224, 89, 25);
  ButtonAbort->setEnabled(false);

  LabelMaxLevel =
      Place(new QLabel(QStringLiteral("Уровень погружения в дерево:"), this), 8, 52, 161, 13);
  EditMaxLevel = Place(new QLineEdit(this), 176, 48, 49, 21);
  EditMaxLevel->setToolTip(
      QStringLiteral("Уровень погружения в дерево должен\nбыть целым числом в интервале 1..255!"));
  EditFileChar = Place(new QLineEdit(QString::fromUtf8(kDefaultFilePrefix), this), 176, 88, 49, 21);
  LabelFileChar =
      Place(new QLabel(QStringLiteral("Префикс, обозначающий файл:"), this), 8, 92, 161, 13);

  CheckBoxFileNames =
      Place(new QCheckBox(QStringLiteral("Выводить названия файлов"), this), 8, 72, 169, 17);
  CheckBoxFileNames->setChecked(true);

  GroupBoxResultView =
      Place(new QGroupBox(QStringLiteral(" Вид результата "), this), 8, 112, 121, 57);
  DrawTitleOnFrameLine(GroupBoxResultView);
  RadioButtonResultTree =
      Place(new QRadioButton(QStringLiteral("Дерево"), GroupBoxResultView), 8, 16, 105, 17);
  RadioButtonResultTree->setChecked(true);
  RadioButtonResultFlat =
      Place(new QRadioButton(QStringLiteral("Плоский список"), GroupBoxResultView), 8, 32, 105, 17);

  CheckBoxDirsUpper = Place(new QCheckBox(QStringLiteral("Имена папок заглавными буквами"), this),
                            152, 136, 201, 17);
  CheckBoxFilesLower = Place(new QCheckBox(QStringLiteral("Имена файлов строчными буквами"), this),
                             152, 152, 201, 17);
  CheckBoxFilesOnly = Place(new QCheckBox(QStringLiteral("Выводить только названия файлов"), this),
                            152, 120, 201, 17);
  CheckBoxFilesOnly->setEnabled(false);

  // The edit fields take any text of any length: Start checks what it needs.
  EditMaxLevel->setMaxLength(INT_MAX);
  EditFileChar->setMaxLength(INT_MAX);
  EditStartDir->setMaxLength(INT_MAX);
  EditResultFile->setMaxLength(INT_MAX);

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
  QWidget* const order[] = {
      EditStartDir,          EditMaxLevel,          CheckBoxFileNames, EditFileChar,
      RadioButtonWin,        RadioButtonDos,        CheckBoxDirsUpper, CheckBoxFilesLower,
      RadioButtonResultTree, RadioButtonResultFlat, EditResultFile,    ButtonStart,
      ButtonAbort,           ButtonOpenResult,      CheckBoxFilesOnly,
  };
  for (std::size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);
}

}  // namespace kestrune
