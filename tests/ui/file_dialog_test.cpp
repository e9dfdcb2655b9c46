// The real file dialogs of the path fields on an 800 x 600 screen at 96 and at 144 dpi, in
// a locale that is not Russian: Russian texts where the toolkit's own would be English, a
// dialog that the screen holds whole, frame included, and a list whose columns show whole
// texts within its width.
#include <map>

#include <QAbstractItemView>
#include <QDateTime>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>
#include <QTreeView>

#include "test_support.h"
#include "ui/qt/form_main.h"
#include "ui/qt/path_edit.h"
#include "ui_test_support.h"

using kestrune::PathEdit;
using kestrune::TFormMain;
using kestrune::test::TempDir;
using kestrune::test::WhenModal;

namespace {

// What the dialog's list showed for each name (column texts after the name), where the
// dialog stood on its screen, and every header or entry that its column cut short or put
// beyond the list's right edge.
struct SeenDialog {
  std::map<QString, QStringList> Rows;
  QRect Frame;
  QRect Free;
  QStringList Cut;
};

// The header and the entries of `list` under `folder` that do not fit whole in their
// column, or whose column ends beyond the list's right edge.
QStringList CutTexts(QTreeView* list, const QModelIndex& folder) {
  QStringList cut;
  const QAbstractItemView* view = list;  // the tree view hides its size hints
  const QHeaderView* header = list->header();
  QAbstractItemModel* model = list->model();
  for (int column = 0; column < header->count(); ++column) {
    const int width = header->sectionSize(column);
    const QString title = model->headerData(column, Qt::Horizontal).toString();
    if (header->sectionViewportPosition(column) + width > list->viewport()->width()) {
      cut << QString("column %1 ends beyond the list").arg(title);
    }
    if (header->sectionSizeHint(column) > width) cut << QString("header %1").arg(title);
    for (int row = 0; row < model->rowCount(folder); ++row) {
      const QModelIndex index = model->index(row, column, folder);
      if (view->sizeHintForIndex(index).width() > width) {
        cut << QString("%1 in column %2").arg(index.data().toString(), title);
      }
    }
  }
  return cut;
}

// Opens the dialog of `field` and records it once `rows` entries are listed; then cancels.
SeenDialog Look(PathEdit* field, int rows) {
  SeenDialog seen;
  WhenModal([&](QWidget* modal) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    if (dialog == nullptr) return;
    seen.Frame = dialog->frameGeometry();
    seen.Free = dialog->screen()->availableGeometry();
    auto* list = dialog->findChild<QTreeView*>("treeView");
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
    // The columns take their widths once the list has laid out what it lists; whatever is
    // still cut after a while is reported.
    static_cast<void>(QTest::qWaitFor([&] { return CutTexts(list, folder).isEmpty(); }, 2000));
    seen.Cut = CutTexts(list, folder);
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
    qInfo("The screen: %g dpi", screen->logicalDotsPerInch() * screen->devicePixelRatio());
  }

  void DialogsAreRussianAndFitTheScreen() {
    TempDir dir;
    dir.MakeFile("files/small.txt", std::string(75, 'x'));
    dir.MakeFile("files/two.txt", "ab");
    dir.MakeFile("files/larger.bin", std::string(12345, 'x'));
    dir.MakeFile("files/Отчёт за год.txt", "текст");
    dir.MakeDir("files/sub");
    TFormMain form({dir / "files"});
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.EditResultFile->setText(QString::fromStdString(dir / "files/small.txt"));

    SeenDialog folders = Look(form.EditStartDir, 1);
    QCOMPARE(folders.Rows["sub"].value(1), QString("Папка"));
    QVERIFY2(folders.Cut.isEmpty(), qPrintable(folders.Cut.join("; ")));
    QVERIFY2(folders.Free.contains(folders.Frame), qPrintable(QString("%1,%2 %3x%4")
                                                                  .arg(folders.Frame.x())
                                                                  .arg(folders.Frame.y())
                                                                  .arg(folders.Frame.width())
                                                                  .arg(folders.Frame.height())));

    SeenDialog files = Look(form.EditResultFile, 5);
    QVERIFY2(files.Free.contains(files.Frame),
             qPrintable(QString("%1x%2").arg(files.Frame.width()).arg(files.Frame.height())));
    QVERIFY2(files.Cut.isEmpty(), qPrintable(files.Cut.join("; ")));
    QCOMPARE(files.Rows["Отчёт за год.txt"].value(1), QString("Текстовый документ"));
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
