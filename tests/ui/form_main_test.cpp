// The window as created: controls, first states, FormCreate, tab order and the enabling
// rules, on the real widgets.
#include <unistd.h>

#include <map>
#include <stdexcept>

#include <QCheckBox>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTest>
#include <QToolButton>

#include "app/version.h"
#include "listing/start_values.h"
#include "test_support.h"
#include "ui/form_main.h"
#include "ui/message_boxes.h"
#include "ui/path_edit.h"
#include "ui_test_support.h"

using kestrune::TFormMain;

namespace {

struct ControlRow {
  const char* Name;
  const char* Kind;  // class name of the widget
  const char* Parent;
  QRect Geometry;
  const char* Caption;  // nullptr: not checked here
  int Checked;          // -1: not a check box or radio button
  bool Enabled;
};

// The window's 21 controls in declaration order.
const ControlRow kControls[] = {
    {"GroupBoxCodePage", "QGroupBox", "window", {240, 48, 121, 57}, " Кодировка ", -1, true},
    {"RadioButtonDos", "QRadioButton", "GroupBoxCodePage", {8, 32, 105, 17}, "DOS 866", 0, true},
    {"RadioButtonWin",
     "QRadioButton",
     "GroupBoxCodePage",
     {8, 16, 105, 17},
     "Windows 1251",
     1,
     true},
    {"EditStartDir", "kestrune::PathEdit", "window", {8, 24, 353, 21}, nullptr, -1, true},
    {"EditResultFile", "kestrune::PathEdit", "window", {8, 192, 353, 21}, "DirTree.txt", -1, true},
    {"LabelStartDir",
     "QLabel",
     "window",
     {8, 8, 0, 0},
     "Папка, с которой начинать строить дерево:",
     -1,
     true},
    {"LabelResultFile",
     "QLabel",
     "window",
     {8, 176, 0, 0},
     "Файл, в который поместить результат:",
     -1,
     true},
    {"ButtonOpenResult",
     "QPushButton",
     "window",
     {240, 224, 121, 25},
     "Открыть результат",
     -1,
     true},
    {"ButtonStart", "QPushButton", "window", {8, 224, 121, 25}, "Построить дерево", -1, true},
    {"ButtonAbort", "QPushButton", "window", {140, 224, 89, 25}, "Прервать", -1, false},
    {"LabelMaxLevel",
     "QLabel",
     "window",
     {8, 52, 161, 13},
     "Уровень погружения в дерево:",
     -1,
     true},
    {"EditMaxLevel", "QLineEdit", "window", {176, 48, 49, 21}, nullptr, -1, true},
    {"EditFileChar", "QLineEdit", "window", {176, 88, 49, 21}, ">", -1, true},
    {"LabelFileChar",
     "QLabel",
     "window",
     {8, 92, 161, 13},
     "Префикс, обозначающий файл:",
     -1,
     true},
    {"CheckBoxFileNames",
     "QCheckBox",
     "window",
     {8, 72, 169, 17},
     "Выводить названия файлов",
     1,
     true},
    {"GroupBoxResultView", "QGroupBox", "window", {8, 112, 121, 57}, " Вид результата ", -1, true},
    {"RadioButtonResultTree",
     "QRadioButton",
     "GroupBoxResultView",
     {8, 16, 105, 17},
     "Дерево",
     1,
     true},
    {"RadioButtonResultFlat",
     "QRadioButton",
     "GroupBoxResultView",
     {8, 32, 105, 17},
     "Плоский список",
     0,
     true},
    {"CheckBoxDirsUpper",
     "QCheckBox",
     "window",
     {152, 136, 201, 17},
     "Имена папок заглавными буквами",
     0,
     true},
    {"CheckBoxFilesLower",
     "QCheckBox",
     "window",
     {152, 152, 201, 17},
     "Имена файлов строчными буквами",
     0,
     true},
    {"CheckBoxFilesOnly",
     "QCheckBox",
     "window",
     {152, 120, 201, 17},
     "Выводить только названия файлов",
     0,
     false},
};

// The controls by name, in declaration order.
std::vector<std::pair<QString, QWidget*>> Controls(TFormMain& form) {
  return {
      {"GroupBoxCodePage", form.GroupBoxCodePage},
      {"RadioButtonDos", form.RadioButtonDos},
      {"RadioButtonWin", form.RadioButtonWin},
      {"EditStartDir", form.EditStartDir},
      {"EditResultFile", form.EditResultFile},
      {"LabelStartDir", form.LabelStartDir},
      {"LabelResultFile", form.LabelResultFile},
      {"ButtonOpenResult", form.ButtonOpenResult},
      {"ButtonStart", form.ButtonStart},
      {"ButtonAbort", form.ButtonAbort},
      {"LabelMaxLevel", form.LabelMaxLevel},
      {"EditMaxLevel", form.EditMaxLevel},
      {"EditFileChar", form.EditFileChar},
      {"LabelFileChar", form.LabelFileChar},
      {"CheckBoxFileNames", form.CheckBoxFileNames},
      {"GroupBoxResultView", form.GroupBoxResultView},
      {"RadioButtonResultTree", form.RadioButtonResultTree},
      {"RadioButtonResultFlat", form.RadioButtonResultFlat},
      {"CheckBoxDirsUpper", form.CheckBoxDirsUpper},
      {"CheckBoxFilesLower", form.CheckBoxFilesLower},
      {"CheckBoxFilesOnly", form.CheckBoxFilesOnly},
  };
}

QString CaptionOf(QWidget* widget) {
  if (auto* box = qobject_cast<QGroupBox*>(widget)) return box->title();
  if (auto* button = qobject_cast<QAbstractButton*>(widget)) return button->text();
  if (auto* label = qobject_cast<QLabel*>(widget)) return label->text();
  if (auto* edit = qobject_cast<QLineEdit*>(widget)) return edit->text();
  return {};
}

void ShowAndActivate(TFormMain& form) {
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  form.activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&form));
}

// Enabled states that the enabling rules set, in one string: prefix field, its label,
// files lower, files only, dirs upper ("1" enabled, "0" disabled).
QString RuleStates(TFormMain& form) {
  QString states;
  for (QWidget* control :
       {static_cast<QWidget*>(form.EditFileChar), static_cast<QWidget*>(form.LabelFileChar),
        static_cast<QWidget*>(form.CheckBoxFilesLower),
        static_cast<QWidget*>(form.CheckBoxFilesOnly),
        static_cast<QWidget*>(form.CheckBoxDirsUpper)}) {
    states += control->isEnabled() ? '1' : '0';
  }
  return states;
}

// Check marks: file names, tree, flat, files only, dirs upper.
QString Marks(TFormMain& form) {
  QString marks;
  for (QAbstractButton* button : {static_cast<QAbstractButton*>(form.CheckBoxFileNames),
                                  static_cast<QAbstractButton*>(form.RadioButtonResultTree),
                                  static_cast<QAbstractButton*>(form.RadioButtonResultFlat),
                                  static_cast<QAbstractButton*>(form.CheckBoxFilesOnly),
                                  static_cast<QAbstractButton*>(form.CheckBoxDirsUpper)}) {
    marks += button->isChecked() ? '1' : '0';
  }
  return marks;
}

// One user action on the window, by its short name.
void Act(TFormMain& form, const QString& action) {
  static const std::map<QString, std::function<void(TFormMain&)>> kActions = {
      // Mouse clicks.
      {"names", [](TFormMain& f) { QTest::mouseClick(f.CheckBoxFileNames, Qt::LeftButton); }},
      {"tree", [](TFormMain& f) { QTest::mouseClick(f.RadioButtonResultTree, Qt::LeftButton); }},
      {"flat", [](TFormMain& f) { QTest::mouseClick(f.RadioButtonResultFlat, Qt::LeftButton); }},
      {"only", [](TFormMain& f) { QTest::mouseClick(f.CheckBoxFilesOnly, Qt::LeftButton); }},
      {"upper", [](TFormMain& f) { QTest::mouseClick(f.CheckBoxDirsUpper, Qt::LeftButton); }},
      // Keyboard: Space on a check box, an arrow key between the two radio buttons.
      {"names-key",
       [](TFormMain& f) {
         f.CheckBoxFileNames->setFocus();
         QTest::keyClick(f.CheckBoxFileNames, Qt::Key_Space);
       }},
      {"only-key",
       [](TFormMain& f) {
         f.CheckBoxFilesOnly->setFocus();
         QTest::keyClick(f.CheckBoxFilesOnly, Qt::Key_Space);
       }},
      {"flat-key",
       [](TFormMain& f) {
         f.RadioButtonResultTree->setFocus();
         QTest::keyClick(f.RadioButtonResultTree, Qt::Key_Down);
       }},
      {"tree-key",
       [](TFormMain& f) {
         f.RadioButtonResultFlat->setFocus();
         QTest::keyClick(f.RadioButtonResultFlat, Qt::Key_Up);
       }},
  };
  kActions.at(action)(form);
}

}  // namespace

class FormMainTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void WindowHasItsCaptionSizeAndFrame() {
    TFormMain form({"/srv"});
    QCOMPARE(form.windowTitle(), QString("Kestrune " KESTRUNE_VERSION));
    QCOMPARE(form.size(), QSize(369, 258));
    QCOMPARE(form.minimumSize(), QSize(369, 258));
    QCOMPARE(form.maximumSize(), QSize(369, 258));
    const Qt::WindowFlags flags = form.windowFlags();
    QVERIFY(flags & Qt::WindowMinimizeButtonHint);
    QVERIFY(flags & Qt::WindowSystemMenuHint);
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QVERIFY(!(flags & Qt::WindowContextHelpButtonHint));
    QCOMPARE(form.font().pixelSize(), 11);
    QCOMPARE(form.font().families().value(0), QString("Tahoma"));
    QCOMPARE(QApplication::windowIcon().availableSizes().value(0), QSize(32, 32));
    // Centred on the desktop.
    const QRect desktop = QGuiApplication::primaryScreen()->geometry();
    QCOMPARE(form.pos(), QPoint((desktop.width() - 369) / 2, (desktop.height() - 258) / 2));
  }

  void ControlsStartAsTheWindowTableSays() {
    TFormMain form({"/srv"});
    const auto controls = Controls(form);
    QCOMPARE(controls.size(), std::size(kControls));
    for (std::size_t i = 0; i < controls.size(); ++i) {
      const ControlRow& row = kControls[i];
      QWidget* control = controls[i].second;
      const QString name = controls[i].first;
      QCOMPARE(name, QString(row.Name));
      QCOMPARE(QString(control->metaObject()->className()), QString(row.Kind));
      QWidget* parent = control->parentWidget();
      QCOMPARE(parent == &form ? QString("window")
               : parent->objectName().isEmpty()
                   ? (parent == form.GroupBoxCodePage ? QString("GroupBoxCodePage")
                                                      : QString("GroupBoxResultView"))
                   : parent->objectName(),
               QString(row.Parent));
      QCOMPARE(control->pos(), row.Geometry.topLeft());
      if (row.Geometry.width() > 0) QCOMPARE(control->size(), row.Geometry.size());
      if (row.Caption != nullptr) QCOMPARE(CaptionOf(control), QString(row.Caption));
      if (row.Checked >= 0) {
        QCOMPARE(qobject_cast<QAbstractButton*>(control)->isChecked(), row.Checked == 1);
      }
      QCOMPARE(control->isEnabled(), row.Enabled);
      // No accelerators anywhere.
      QVERIFY2(!CaptionOf(control).contains('&'), qPrintable(name));
    }
  }

  void GroupBoxesHoldTheirRadioButtonsInsideTheFrame() {
    TFormMain form({"/srv"});
    for (QGroupBox* box : {form.GroupBoxCodePage, form.GroupBoxResultView}) {
      const QList<QRadioButton*> radios = box->findChildren<QRadioButton*>();
      QCOMPARE(radios.size(), 2);
      // The contents as the box's style lays them out.
      for (QRadioButton* radio : radios) {
        QVERIFY2(box->contentsRect().contains(radio->geometry()), qPrintable(radio->text()));
      }
      // What the box paints of its own, title and frame, leaves every radio button clear.
      QImage own(box->size(), QImage::Format_ARGB32_Premultiplied);
      own.fill(Qt::transparent);
      box->render(&own, QPoint(), QRegion(), {});
      for (QRadioButton* radio : radios) {
        const QRect area = radio->geometry();
        for (int y = area.top(); y <= area.bottom(); ++y) {
          for (int x = area.left(); x <= area.right(); ++x) {
            QVERIFY2(qAlpha(own.pixel(x, y)) == 0,
                     qPrintable(QString("%1 at %2,%3").arg(radio->text()).arg(x).arg(y)));
          }
        }
      }
      // The frame's top line runs through the title, its bottom line below the buttons.
      std::vector<int> painted;
      const int column = box->width() - 8;
      for (int y = 0; y < box->height(); ++y) {
        if (qAlpha(own.pixel(column, y)) != 0) painted.push_back(y);
      }
      QVERIFY(!painted.empty());
      QVERIFY2(painted.front() > 0 && painted.front() < box->fontMetrics().height(),
               qPrintable(QString::number(painted.front())));
      QVERIFY(painted.back() > radios[0]->geometry().bottom());
      QVERIFY(painted.back() > radios[1]->geometry().bottom());
    }
  }

  void AutoSizedLabelsShowTheirWholeText() {
    TFormMain form({"/srv"});
    for (QLabel* label : {form.LabelStartDir, form.LabelResultFile}) {
      QVERIFY(label->width() >= label->fontMetrics().horizontalAdvance(label->text()));
    }
  }

  void OnlyTwoControlsHaveHintsOfTwoLines() {
    TFormMain form({"/srv"});
    for (const auto& [name, control] : Controls(form)) {
      if (control == form.EditMaxLevel) {
        QCOMPARE(control->toolTip(), QString("Уровень погружения в дерево должен\n"
                                             "быть целым числом в интервале 1..255!"));
      } else if (control == form.ButtonOpenResult) {
        QCOMPARE(control->toolTip(), QString("Открывает файл результата программой,\n"
                                             "ассоциированной с расширением файла"));
      } else {
        QVERIFY2(control->toolTip().isEmpty(), qPrintable(name));
      }
    }
    QVERIFY(form.EditStartDir->BrowseButton()->toolTip().isEmpty());
    QVERIFY(form.EditResultFile->BrowseButton()->toolTip().isEmpty());
  }

  void NoButtonIsTheDefaultAndEnterPressesOnlyTheFocusedOne() {
    TFormMain form({"/no/such/folder", "7"});
    ShowAndActivate(form);
    for (QPushButton* button : {form.ButtonStart, form.ButtonAbort, form.ButtonOpenResult}) {
      QVERIFY(!button->isDefault());
    }
    // Enter in a field presses nothing: no box, no run.
    kestrune::test::BoxCatcher boxes;
    form.EditMaxLevel->setText("0");
    QTest::keyClick(form.EditMaxLevel, Qt::Key_Return);
    QTest::keyClick(form.EditMaxLevel, Qt::Key_Escape);
    QCOMPARE(boxes.Boxes.size(), std::size_t{0});
    // Enter on the focused Start button presses it: the depth 0 is refused.
    form.ButtonStart->setFocus();
    QTest::keyClick(form.ButtonStart, Qt::Key_Return);
    QCOMPARE(boxes.Boxes.size(), std::size_t{1});
  }

  void TabVisitsTheControlsInTheirOrder() {
    TFormMain form({"/srv"});
    ShowAndActivate(form);
    QCOMPARE(QApplication::focusWidget(), form.EditStartDir);
    // Disabled controls (Abort, files only) are passed over; of each group box only the
    // checked radio button is a stop.
    const std::vector<QWidget*> expected = {
        form.EditMaxLevel,          form.CheckBoxFileNames, form.EditFileChar,
        form.RadioButtonWin,        form.CheckBoxDirsUpper, form.CheckBoxFilesLower,
        form.RadioButtonResultTree, form.EditResultFile,    form.ButtonStart,
        form.ButtonOpenResult,      form.EditStartDir,
    };
    for (QWidget* next : expected) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      QCOMPARE(QApplication::focusWidget(), next);
    }
    // Arrow keys move between the two radio buttons, and then the other one is the stop.
    form.RadioButtonWin->setFocus();
    QTest::keyClick(form.RadioButtonWin, Qt::Key_Down);
    QCOMPARE(QApplication::focusWidget(), form.RadioButtonDos);
    QVERIFY(form.RadioButtonDos->isChecked());
    form.EditFileChar->setFocus();
    QTest::keyClick(form.EditFileChar, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), form.RadioButtonDos);
    // With the flat list, files only joins the order at its end.
    QTest::mouseClick(form.RadioButtonResultFlat, Qt::LeftButton);
    form.ButtonOpenResult->setFocus();
    QTest::keyClick(form.ButtonOpenResult, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), form.CheckBoxFilesOnly);
  }

  // One row for each way a field gets its text; start_values_test holds the table of
  // every argument.
  void FormCreateFillsTheThreeFields_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("startDir");
    QTest::addColumn<QString>("maxLevel");
    const QString here = QString::fromStdString(kestrune::CurrentFolder());
    // No arguments: the current folder and 255.
    QTest::newRow("none") << QStringList{} << here << "255";
    // The first argument as it stands; the depth by the integer syntax.
    QTest::newRow("both") << QStringList{"/дом/Папка с пробелом", "$1F"} << "/дом/Папка с пробелом"
                          << "31";
    // A depth that is not an integer gives 255.
    QTest::newRow("not an integer") << QStringList{"sub/dir", "12abc"} << "sub/dir"
                                    << "255";
    // An empty argument takes no position.
    QTest::newRow("empty first") << QStringList{"", "5"} << "5"
                                 << "255";
  }

  void FormCreateFillsTheThreeFields() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, startDir);
    QFETCH(QString, maxLevel);
    std::vector<std::string> argv = {"kestrune"};
    for (const QString& argument : arguments) argv.push_back(argument.toStdString());
    std::vector<const char*> pointers;
    for (const std::string& argument : argv) pointers.push_back(argument.c_str());
    TFormMain form(kestrune::ProgramArguments(static_cast<int>(pointers.size()), pointers.data()));
    QCOMPARE(form.EditStartDir->text(), startDir);
    QCOMPARE(form.EditMaxLevel->text(), maxLevel);
    QCOMPARE(form.EditResultFile->text(), QString("DirTree.txt"));
    // FormCreate touches nothing else.
    QCOMPARE(RuleStates(form), QString("11101"));
    QCOMPARE(Marks(form), QString("11000"));
  }

  void ExceptionEscapingAHandlerIsShownAndTheWindowGoesOn() {
    TFormMain form({"/srv"});
    form.show();
    kestrune::test::BoxCatcher boxes;
    bool after = false;
    kestrune::RunGuarded(&form, [] { throw std::runtime_error("out of memory"); });
    kestrune::RunGuarded(&form, [] { throw 42; });
    kestrune::RunGuarded(&form, [&] { after = true; });
    QCOMPARE(boxes.Boxes.size(), std::size_t{2});
    QCOMPARE(boxes.Boxes[0].Caption, QString("Kestrune " KESTRUNE_VERSION));
    QCOMPARE(boxes.Boxes[0].Text, QString("out of memory"));
    QCOMPARE(boxes.Boxes[0].Icon, QMessageBox::Critical);
    QCOMPARE(boxes.Boxes[1].Caption, QString("Kestrune " KESTRUNE_VERSION));
    QVERIFY(!boxes.Boxes[1].Text.isEmpty());
    QVERIFY(after);
    QVERIFY(form.isVisible());
  }

  void EnablingRulesFollowTheClicks_data() {
    QTest::addColumn<QStringList>("actions");
    QTest::addColumn<QString>("states");  // prefix, its label, lower, only, upper
    QTest::addColumn<QString>("marks");   // names, tree, flat, only, upper
    QTest::newRow("start") << QStringList{} << "11101"
                           << "11000";
    // Clicking the already checked tree runs no handler: the prefix field stays disabled.
    QTest::newRow("tree again") << QStringList{"names", "tree"} << "00001"
                                << "01000";
    // A disabled check box takes no click.
    QTest::newRow("disabled only") << QStringList{"only"} << "11101"
                                   << "11000";
    QTest::newRow("names off in tree") << QStringList{"names"} << "00001"
                                       << "01000";
    QTest::newRow("names off and on") << QStringList{"names", "names"} << "11101"
                                      << "11000";
    QTest::newRow("names by key") << QStringList{"names-key"} << "00001"
                                  << "01000";
    QTest::newRow("flat") << QStringList{"flat"} << "00111"
                          << "10100";
    QTest::newRow("flat by key") << QStringList{"flat-key"} << "00111"
                                 << "10100";
    QTest::newRow("flat without names") << QStringList{"names", "flat"} << "00001"
                                        << "00100";
    QTest::newRow("names on in flat") << QStringList{"names", "flat", "names"} << "00111"
                                      << "10100";
    // The view handlers judge the prefix by the view alone.
    QTest::newRow("names off, flat, tree") << QStringList{"names", "flat", "tree"} << "11001"
                                           << "01000";
    QTest::newRow("names off, flat, tree by key")
        << QStringList{"names", "flat", "tree-key"} << "11001"
        << "01000";
    QTest::newRow("flat, only") << QStringList{"flat", "only"} << "00110"
                                << "10110";
    QTest::newRow("flat, only by key") << QStringList{"flat", "only-key"} << "00110"
                                       << "10110";
    QTest::newRow("flat, only, only") << QStringList{"flat", "only", "only"} << "00111"
                                      << "10100";
    // Files only keeps its mark while disabled; dirs upper stays disabled.
    QTest::newRow("flat, only, tree") << QStringList{"flat", "only", "tree"} << "11100"
                                      << "11010";
    QTest::newRow("flat, only, tree, flat")
        << QStringList{"flat", "only", "tree", "flat"} << "00110"
        << "10110";
    QTest::newRow("flat, only, names off") << QStringList{"flat", "only", "names"} << "00000"
                                           << "00110";
    // Dirs upper keeps its mark when files only disables it.
    QTest::newRow("upper, flat, only") << QStringList{"upper", "flat", "only"} << "00110"
                                       << "10111";
  }

  void EnablingRulesFollowTheClicks() {
    QFETCH(QStringList, actions);
    QFETCH(QString, states);
    QFETCH(QString, marks);
    TFormMain form({"/srv"});
    ShowAndActivate(form);
    for (const QString& action : actions) Act(form, action);
    QCOMPARE(RuleStates(form), states);
    QCOMPARE(Marks(form), marks);
    // The rules touch no other control.
    QVERIFY(form.ButtonStart->isEnabled());
    QVERIFY(!form.ButtonAbort->isEnabled());
    QVERIFY(form.EditMaxLevel->isEnabled() && form.EditStartDir->isEnabled());
    QVERIFY(form.RadioButtonDos->isEnabled() && form.ButtonOpenResult->isEnabled());
  }
};

KESTRUNE_UI_TEST_MAIN(FormMainTest)
#include "form_main_test.moc"
