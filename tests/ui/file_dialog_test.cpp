// The real file dialogs of the path fields on an 800 x 600 screen at 144 dpi, in a locale
// that is not Russian: Russian texts where the toolkit's own would be English, and a dialog
// that the screen holds whole.
#include <map>

#include <QAbstractItemView>
#include <QDateTime>
#include <QFileDialog>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>

#include "test_support.h"
#include "ui/qt/form_main.h"
#include "ui/qt/path_edit.h"
#include "ui_test_support.h"

using kestrune::PathEdit;
using kestrune::TFormMain;
using kestrune::test::TempDir;
using kestrune::test::WhenModal;

namespace {

// What the dialog's list showed for each name (column texts after the name), and where the
// dialog stood on its screen.
struct SeenDialog {
  std::map<QString, QStringList> Rows;
  QRect Frame;
  QRect Free;
};

// Opens the dialog of `field` and records it once `rows` entries are listed; then cancels.
SeenDialog Look(PathEdit* field, int rows) {
  SeenDialog seen;
  WhenModal([&](QWidget* modal) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    if (dialog == nullptr) return;
    seen.Frame = dialog->frameGeometry();
    seen.Free = dialog->screen()->availableGeometry();
    auto* list = dialog->findChild<QAbstractItemView*>("treeView");
    QAbstractItemModel* model = list->model();
    const QModelIndex folder = list->rootIndex();
    // The model lists the folder from a thread of its own.
    if (!QTest::qWaitFor([&] { return model->rowCount(folder) >= rows; })) {
      qWarning("The dialog lists fewer than %d entries", rows);
    }
    for (int row = 0; row < model->rowCount(folder); ++row) {
      QStringList columns;
      for (int column = 1; column < model->columnCount(folder); ++column) {
        columns << model->index(row, column, folder).data().toString();
      }
      seen.Rows[model->index(row, 0, folder).data().toString()] = columns;
    }
    dialog->reject();
  });
  field->Browse();
  return seen;
}

}  // namespace

class FileDialogTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void LocaleAndScreenOfTheTest() {
    QVERIFY(QLocale::system().language() != QLocale::Russian);
    const QScreen* screen = QGuiApplication::primaryScreen();
    QCOMPARE(screen->geometry().size() * screen->devicePixelRatio(), QSize(800, 600));
  }

  void DialogsAreRussianAndFitTheScreen() {
    TempDir dir;
    dir.MakeFile("files/small.txt", std::string(75, 'x'));
    dir.MakeFile("files/two.txt", "ab");
    dir.MakeFile("files/larger.bin", std::string(12345, 'x'));
    dir.MakeDir("files/sub");
    TFormMain form({dir / "files"});
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.EditResultFile->setText(QString::fromStdString(dir / "files/small.txt"));

    SeenDialog folders = Look(form.EditStartDir, 1);
    QCOMPARE(folders.Rows["sub"].value(1), QString("Папка"));
    QVERIFY2(folders.Free.contains(folders.Frame), qPrintable(QString("%1,%2 %3x%4")
                                                                  .arg(folders.Frame.x())
                                                                  .arg(folders.Frame.y())
                                                                  .arg(folders.Frame.width())
                                                                  .arg(folders.Frame.height())));

    SeenDialog files = Look(form.EditResultFile, 4);
    QVERIFY2(files.Free.contains(files.Frame),
             qPrintable(QString("%1x%2").arg(files.Frame.width()).arg(files.Frame.height())));
    QCOMPARE(files.Rows["sub"].value(1), QString("Папка"));
    QCOMPARE(files.Rows["small.txt"].value(0), QString("75 байт"));
    QCOMPARE(files.Rows["two.txt"].value(0), QString("2 байта"));
    QCOMPARE(files.Rows["larger.bin"].value(0), QString("12,1 кБ"));
    const QDateTime modified =
        QFileInfo(QString::fromStdString(dir / "files/small.txt")).lastModified();
    const QString date = files.Rows["small.txt"].value(2);
    QCOMPARE(date, QLocale(QLocale::Russian).toString(modified, QLocale::ShortFormat));
    QVERIFY2(!date.contains(QRegularExpression("[A-Za-z]")), qPrintable(date));
  }
};

KESTRUNE_UI_TEST_MAIN(FileDialogTest)
#include "file_dialog_test.moc"
