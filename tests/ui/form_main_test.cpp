// The Qt window as created, against the window's description and the cases that every window
// is checked against: controls, first states, FormCreate, tab order and the enabling rules.
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

#include <QCheckBox>
#include <QFontInfo>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTest>
#include <QToolButton>

#include "form_cases.h"
#include "listing/start_values.h"
#include "test_support.h"
#include "ui/qt/form_main.h"
#include "ui/qt/message_boxes.h"
#include "ui/qt/path_edit.h"
#include "ui_test_support.h"
#include "version.h"

using kestrune::ControlId;
using kestrune::ControlKind;
using kestrune::ControlRow;
using kestrune::Described;
using kestrune::kControlCount;
using kestrune::kFormMainControls;
using kestrune::kInWindow;
using kestrune::RadioButtonsOf;
using kestrune::TFormMain;
using kestrune::test::EnablingCase;
using kestrune::test::Flags;
using kestrune::test::kMarkedControls;
using kestrune::test::kRuledControls;
using kestrune::test::UserAction;

namespace {

const char* QtClassOf(ControlKind kind) {
  switch (kind) {
    case ControlKind::GroupBox:
      return "QGroupBox";
    case ControlKind::RadioButton:
      return "QRadioButton";
    case ControlKind::FolderEdit:
    case ControlKind::FileEdit:
      return "kestrune::PathEdit";
    case ControlKind::Label:
      return "QLabel";
    case ControlKind::Button:
      return "QPushButton";
    case ControlKind::Edit:
      return "QLineEdit";
    case ControlKind::CheckBox:
      return "QCheckBox";
  }
  return "";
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

// One user action on the window's real controls.
void Act(TFormMain& form, const UserAction& action) {
  auto* button = qobject_cast<QAbstractButton*>(form.Control(action.Control));
  if (!action.ByKey) {
    QTest::mouseClick(button, Qt::LeftButton);
  } else if (Described(action.Control).Kind == ControlKind::CheckBox) {
    button->setFocus();
    QTest::keyClick(button, Qt::Key_Space);
  } else {
    // An arrow key from the other radio button of the group box.
    const std::vector<ControlId> radios =
        RadioButtonsOf(ControlId(Described(action.Control).Parent));
    QWidget* other = form.Control(radios[0] == action.Control ? radios[1] : radios[0]);
    other->setFocus();
    QTest::keyClick(other, radios[1] == action.Control ? Qt::Key_Down : Qt::Key_Up);
  }
}

QString RuleStates(TFormMain& form) {
  return QString::fromStdString(
      Flags(kRuledControls, [&](ControlId id) { return form.Control(id)->isEnabled(); }));
}

QString Marks(TFormMain& form) {
  return QString::fromStdString(Flags(kMarkedControls, [&](ControlId id) {
    return qobject_cast<QAbstractButton*>(form.Control(id))->isChecked();
  }));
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

  void ControlsAreTheWindowsDescription() {
    TFormMain form({"/srv"});
    for (std::size_t i = 0; i < kControlCount; ++i) {
      const ControlRow& row = kFormMainControls[i];
      QWidget* control = form.Control(ControlId(i));
      const char* name = row.Member;
      QVERIFY2(control != nullptr, name);
      QCOMPARE(QString(control->metaObject()->className()), QString(QtClassOf(row.Kind)));
      QWidget* parent = row.Parent == kInWindow ? &form : form.Control(ControlId(row.Parent));
      QVERIFY2(control->parentWidget() == parent, name);
      QCOMPARE(control->pos(), QPoint(row.Place.Left, row.Place.Top));
      if (row.AutoSize) {
        // Sized to show the whole text.
        auto* label = qobject_cast<QLabel*>(control);
        QVERIFY2(label->width() >= label->fontMetrics().horizontalAdvance(label->text()), name);
      } else {
        QCOMPARE(control->size(), QSize(row.Place.Width, row.Place.Height));
      }
      if (row.Caption != nullptr) QCOMPARE(CaptionOf(control), QString::fromUtf8(row.Caption));
      if (auto* button = qobject_cast<QAbstractButton*>(control); button && button->isCheckable()) {
        QCOMPARE(button->isChecked(), row.Checked);
      }
      QCOMPARE(control->isEnabled(), row.Enabled);
      QCOMPARE(control->toolTip(), row.Hint != nullptr ? QString::fromUtf8(row.Hint) : QString());
    }
    // Neither browse button has a hint.
    QVERIFY(form.EditStartDir->BrowseButton()->toolTip().isEmpty());
    QVERIFY(form.EditResultFile->BrowseButton()->toolTip().isEmpty());
  }

  // The window is laid out for Arial's widths: without Tahoma, it picks Liberation Sans,
  // which the package depends on (fonts-liberation2), over the wider DejaVu Sans.
  void WindowPicksTheFontItIsLaidOutFor() {
    TFormMain form({"/srv"});
    const QString family = QFontInfo(form.font()).family();
    QVERIFY2(family == "Tahoma" || family == "Liberation Sans",
             qPrintable(family + " (is fonts-liberation2 installed?)"));
    QCOMPARE(QFontInfo(form.ButtonStart->font()).family(), family);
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
    std::vector<QWidget*> expected;
    for (ControlId id : kestrune::TabSequence()) {
      const ControlRow& row = Described(id);
      if (row.Enabled && (row.Kind != ControlKind::RadioButton || row.Checked)) {
        expected.push_back(form.Control(id));
      }
    }
    QCOMPARE(QApplication::focusWidget(), expected.front());
    expected.push_back(expected.front());
    expected.erase(expected.begin());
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

  void EnablingRulesFollowTheClicks() {
    for (const EnablingCase& row : kestrune::test::EnablingCases()) {
      TFormMain form({"/srv"});
      ShowAndActivate(form);
      for (const UserAction& action : row.Actions) Act(form, action);
      QVERIFY2(RuleStates(form) == row.States, row.Name);
      QVERIFY2(Marks(form) == row.Marks, row.Name);
      // The rules touch no other control.
      for (std::size_t i = 0; i < kControlCount; ++i) {
        const ControlId id = ControlId(i);
        if (std::find(kRuledControls.begin(), kRuledControls.end(), id) == kRuledControls.end()) {
          QVERIFY2(form.Control(id)->isEnabled() == Described(id).Enabled, row.Name);
        }
      }
    }
  }
};

KESTRUNE_UI_TEST_MAIN(FormMainTest)
#include "form_main_test.moc"
