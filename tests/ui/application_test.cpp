// The application as the program sets it up: the toolkit's own texts in Russian whatever
// the locale (the tests run under C.UTF-8).
#include <memory>

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpression>
#include <QTest>

#include "ui/qt/path_edit.h"
#include "ui_test_support.h"

using kestrune::PathEdit;
using kestrune::test::WhenModal;

class ApplicationTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void LocaleOfTheTestIsNotRussian() {
    // Else the checks below would pass without the program's doing.
    QVERIFY(QLocale::system().language() != QLocale::Russian);
    QVERIFY(!QLocale::system().uiLanguages().join(' ').contains("ru"));
  }

  void FolderDialogSpeaksRussian() {
    PathEdit field(PathEdit::Kind::Folder);
    field.show();
    QVERIFY(QTest::qWaitForWindowExposed(&field));
    QString title;
    QStringList buttons;
    WhenModal([&](QWidget* modal) {
      title = modal->windowTitle();
      for (auto* box : modal->findChildren<QDialogButtonBox*>()) {
        for (QAbstractButton* button : box->buttons()) buttons << button->text();
      }
      qobject_cast<QDialog*>(modal)->reject();
    });
    field.Browse();
    QCOMPARE(title, QString("Найти каталог"));
    QCOMPARE(buttons, (QStringList{"&Выбрать", "Отмена"}));
  }

  void EditFieldsContextMenuSpeaksRussian() {
    QLineEdit field;
    const std::unique_ptr<QMenu> menu(field.createStandardContextMenu());
    QCOMPARE(menu->actions().value(0)->text(), QString("&Отменить действие\tCtrl+Z"));
    // The rest too, shortcuts aside.
    for (QAction* action : menu->actions()) {
      const QString words = action->text().section('\t', 0, 0);
      QVERIFY2(!words.contains(QRegularExpression("[A-Za-z]")), qPrintable(words));
    }
  }
};

KESTRUNE_UI_TEST_MAIN(ApplicationTest)
#include "application_test.moc"
