// The path fields: the browse button, Alt+Down, and what the dialogs leave in the field.
#include <QApplication>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include "test_support.h"
#include "ui/qt/form_main.h"
#include "ui/qt/path_edit.h"
#include "ui_test_support.h"

using kestrune::PathEdit;
using kestrune::TFormMain;
using kestrune::test::TempDir;
using kestrune::test::WhenModal;

namespace {

// What a dialog looked like when it came up.
struct SeenDialog {
  bool Seen = false;
  QString Title;
  QString Directory;
  QStringList Filters;
  QString FileNameBox;
  QStringList Listed;  // names the dialog lists, once its folder is read
};

// Arranges that the next file dialog is recorded and then closed: accepted with `pick`
// chosen, or cancelled when `pick` is empty. With `listed` given, the names are recorded
// once the dialog's folder has that many entries.
void AnswerDialog(SeenDialog& seen, const QString& pick, int listed = 0) {
  WhenModal([&seen, pick, listed](QWidget* modal) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    if (dialog == nullptr) return;
    seen.Seen = true;
    seen.Title = dialog->windowTitle();
    seen.Directory = dialog->directory().absolutePath();
    seen.Filters = dialog->nameFilters();
    if (auto* box = dialog->findChild<QLineEdit*>("fileNameEdit")) seen.FileNameBox = box->text();
    if (listed > 0) {
      auto* model = dialog->findChild<QFileSystemModel*>();
      const QModelIndex folder = model->index(seen.Directory);
      // The model adds the rows in batches from a thread of its own. A dialog that lists
      // fewer is recorded as it is after the wait, and closed.
      if (!QTest::qWaitFor([&] { return model->rowCount(folder) >= listed; })) {
        qWarning("The dialog lists fewer than %d entries", listed);
      }
      for (int row = 0; row < model->rowCount(folder); ++row) {
        seen.Listed << model->index(row, 0, folder).data().toString();
      }
    }
    if (pick.isEmpty()) {
      dialog->reject();
    } else {
      dialog->selectFile(pick);
      QMetaObject::invokeMethod(dialog, "accept");
    }
  });
}

void ShowAndActivate(QWidget& window) {
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  window.activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&window));
}

}  // namespace

class PathEditTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void BrowseButtonSitsInsideTheRightEnd() {
    TFormMain form({"/srv"});
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    for (PathEdit* field : {form.EditStartDir, form.EditResultFile}) {
      QToolButton* button = field->BrowseButton();
      QCOMPARE(button->parentWidget(), static_cast<QWidget*>(field));
      QCOMPARE(button->width(), 21);
      QVERIFY(button->geometry().right() < field->width());
      QVERIFY(button->geometry().right() >= field->width() - 3);
      QCOMPARE(button->focusPolicy(), Qt::NoFocus);
      QCOMPARE(button->icon().availableSizes().value(0), QSize(14, 12));
      QVERIFY(!field->acceptDrops());
    }
  }

  void ChosenFolderLosesItsTrailingSlash_data() {
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("shown");
    QTest::newRow("plain") << "/usr/lib"
                           << "/usr/lib";
    QTest::newRow("slash") << "/usr/lib/"
                           << "/usr/lib";
    QTest::newRow("slashes") << "/usr//"
                             << "/usr";
    QTest::newRow("root") << "/"
                          << "/";
  }

  void ChosenFolderLosesItsTrailingSlash() {
    QFETCH(QString, chosen);
    QFETCH(QString, shown);
    QCOMPARE(PathEdit::WithoutTrailingSeparator(chosen), shown);
  }

  void FolderChooserOpensAtTheFieldsFolder() {
    TempDir dir;
    const QString tree = QString::fromStdString(dir.MakeDir("tree/sub"));
    const QString other = QString::fromStdString(dir.MakeDir("other"));
    PathEdit field(PathEdit::Kind::Folder);
    ShowAndActivate(field);

    // An existing folder in the field.
    field.setText(tree);
    SeenDialog seen;
    AnswerDialog(seen, "");
    QTest::keyClick(&field, Qt::Key_Down, Qt::AltModifier);
    QVERIFY(seen.Seen);
    QCOMPARE(seen.Directory, tree);
    QCOMPARE(field.text(), tree);  // Cancel changes nothing
    QCOMPARE(field.focusWidget(), static_cast<QWidget*>(&field));

    // A folder that does not exist, and an empty field before any choice: the root.
    for (const QString& text : {QString("/no/such/folder"), QString()}) {
      field.setText(text);
      seen = {};
      AnswerDialog(seen, "");
      QTest::mouseClick(field.BrowseButton(), Qt::LeftButton);
      QCOMPARE(seen.Directory, QString("/"));
      QCOMPARE(field.text(), text);
    }

    // A choice: the field shows it; an empty field then opens at it.
    seen = {};
    AnswerDialog(seen, other);
    QTest::mouseClick(field.BrowseButton(), Qt::LeftButton);
    QCOMPARE(field.text(), other);
    QCOMPARE(field.focusWidget(), static_cast<QWidget*>(&field));
    field.clear();
    seen = {};
    AnswerDialog(seen, "");
    QTest::keyClick(&field, Qt::Key_Down, Qt::AltModifier);
    QCOMPARE(seen.Directory, other);
  }

  void FileDialogIsTheListDialogAndListsEveryFile() {
    TempDir dir;
    dir.MakeFile("results/old.txt");
    dir.MakeFile("results/Makefile");
    const QString results = QString::fromStdString(dir / "results");
    TFormMain form({"/srv"});
    ShowAndActivate(form);
    form.EditResultFile->setText(results + "/old.txt");

    SeenDialog seen;
    AnswerDialog(seen, "", /*listed=*/2);
    QTest::keyClick(form.EditResultFile, Qt::Key_Down, Qt::AltModifier);
    QVERIFY(seen.Seen);
    QCOMPARE(seen.Title, QString("Список"));
    QCOMPARE(seen.Filters, QStringList{"Все файлы (*.*)"});
    QCOMPARE(seen.Directory, results);
    QCOMPARE(seen.FileNameBox, QString("old.txt"));
    QVERIFY2(seen.Listed.contains("Makefile"), qPrintable(seen.Listed.join(',')));
    QVERIFY(seen.Listed.contains("old.txt"));
    QCOMPARE(form.EditResultFile->text(), results + "/old.txt");
    QCOMPARE(form.focusWidget(), static_cast<QWidget*>(form.EditResultFile));

    // A file picked, a new name too: the field gets its full path, unquoted.
    const QString picked = results + "/new list.txt";
    seen = {};
    AnswerDialog(seen, picked);
    QTest::mouseClick(form.EditResultFile->BrowseButton(), Qt::LeftButton);
    QCOMPARE(form.EditResultFile->text(), picked);
    QCOMPARE(form.focusWidget(), static_cast<QWidget*>(form.EditResultFile));

    // A name whose folder is missing: the dialog starts where the last pick was.
    form.EditResultFile->setText("/no/such/folder/x.txt");
    seen = {};
    AnswerDialog(seen, "");
    QTest::keyClick(form.EditResultFile, Qt::Key_Down, Qt::AltModifier);
    QCOMPARE(seen.Directory, results);
    QCOMPARE(seen.FileNameBox, QString("x.txt"));
    QCOMPARE(form.EditResultFile->text(), QString("/no/such/folder/x.txt"));
  }

  void PlainDownKeyDoesNotBrowse() {
    PathEdit field(PathEdit::Kind::Folder);
    ShowAndActivate(field);
    SeenDialog seen;
    AnswerDialog(seen, "");
    QTest::keyClick(&field, Qt::Key_Down);
    QVERIFY(!seen.Seen);
    // Let the pending answer close a dialog of its own making.
    QTest::keyClick(&field, Qt::Key_Down, Qt::AltModifier);
    QVERIFY(seen.Seen);
  }
};

KESTRUNE_UI_TEST_MAIN(PathEditTest)
#include "path_edit_test.moc"
