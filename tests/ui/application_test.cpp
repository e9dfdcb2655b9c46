// The application as the program sets it up: the toolkit's own texts in Russian whatever
// the locale (the tests run under C.UTF-8), and file dialogs that keep nothing.
#include <memory>

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpression>
#include <QTest>

#include "test_support.h"
#include "ui/qt/path_edit.h"
#include "ui_test_support.h"

using kestrune::PathEdit;
using kestrune::test::TempDir;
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

  void FileDialogsKeepNothing() {
    // The toolkit would save a dialog's history, last folder and view in the user's
    // configuration (the test's own folder) when it closes, and show that history in the
    // next dialog.
    TempDir dir;
    dir.MakeDir("visited/deeper");
    const QString visited = QString::fromStdString(dir / "visited");
    PathEdit field(PathEdit::Kind::Folder);
    field.show();
    QVERIFY(QTest::qWaitForWindowExposed(&field));
    for (const QString& folder : {visited, visited + "/deeper"}) {
      WhenModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        dialog->setDirectory(folder);
        dialog->selectFile(folder);
        static_cast<QDialog*>(dialog)->accept();  // the file dialog's own, as OK calls it
      });
      field.Browse();
    }
    QCOMPARE(field.text(), visited + "/deeper");

    field.clear();
    QStringList history;
    WhenModal([&](QWidget* modal) {
      history = qobject_cast<QFileDialog*>(modal)->history();
      qobject_cast<QDialog*>(modal)->reject();
    });
    field.Browse();
    // It opens at the folder last chosen, but knows nothing of the one before.
    QVERIFY2(!history.contains(visited), qPrintable(history.join(' ')));
    const QDir configuration(qEnvironmentVariable("XDG_CONFIG_HOME"));
    const QStringList written =
        configuration.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    QVERIFY2(written.isEmpty(), qPrintable(written.join(' ')));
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
