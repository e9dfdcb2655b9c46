// The real file dialogs of the path fields on an 800 x 600 screen at 96 and at 144 dpi, in
// a locale that is not Russian: Russian texts where the toolkit's own would be English, a
// dialog that the screen holds whole, frame included, and a list whose columns show whole
// texts within its width.
#include <algorithm>
#include <map>

#include <QAbstractItemView>
#include <QDateTime>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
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

// The list's columns as a dialog showed them: their widths, the width of the list, and what
// they cut (see CutTexts).
struct SeenColumns {
  QList<int> Widths;
  int ListWidth = 0;
  QStringList Cut;
};

// Opens the dialog of `field`; goes to `folder` unless it is empty: typed into the dialog's
// name field with Enter, as a user does in the result file's dialog (in the folder's,
// Enter would choose the folder), or else as a click in its side panel does; then gives
// the dialog `size` unless it is empty. Its columns once `rows` entries are listed.
SeenColumns ColumnsAfter(PathEdit* field, const QString& folder, bool typed, QSize size, int rows) {
  SeenColumns seen;
  WhenModal([&](QWidget* modal) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    if (dialog == nullptr) return;
    auto* list = dialog->findChild<QTreeView*>("treeView");
    const auto listed = [&](int count) {
      return QTest::qWaitFor([&] { return list->model()->rowCount(list->rootIndex()) >= count; });
    };
    // The model lists the folder from a thread of its own; the dialog then selects the
    // field's file in the list and writes its name into the name field.
    static_cast<void>(listed(1));
    QTest::qWait(100);
    if (!folder.isEmpty() && typed) {
      auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
      name->setFocus();
      name->selectAll();
      QTest::keyClicks(name, folder + "/");
      QTest::keyClick(name, Qt::Key_Return);
    } else if (!folder.isEmpty()) {
      dialog->setDirectory(folder);
    }
    if (!listed(rows)) qWarning("The dialog lists fewer than %d entries", rows);
    if (!size.isEmpty()) dialog->resize(size);
    // The columns take their widths once the list has laid out what it lists.
    static_cast<void>(
        QTest::qWaitFor([&] { return CutTexts(list, list->rootIndex()).isEmpty(); }, 1000));
    for (int column = 0; column < list->header()->count(); ++column) {
      seen.Widths << list->header()->sectionSize(column);
    }
    seen.ListWidth = list->viewport()->width();
    seen.Cut = CutTexts(list, list->rootIndex());
    dialog->reject();
  });
  field->Browse();
  return seen;
}

QString Describe(const SeenColumns& seen) {
  QStringList widths;
  for (const int width : seen.Widths) widths << QString::number(width);
  return QString("columns %1 in a list %2 wide; cut: %3")
      .arg(widths.join(" "))
      .arg(seen.ListWidth)
      .arg(seen.Cut.join("; "));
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

  // A folder that the dialog moves to, whose names and types are longer than those of the
  // folder it opened in, as /usr/share/doc's: the columns there, and after a resize, cut
  // nothing that a dialog of the same size opened there does not cut (where it has a
  // scroll bar that the other does not have yet, a column may differ by its width).
  void ColumnsKeepTheirRuleAfterMovingAndResizing() {
    TempDir dir;
    dir.MakeFile("start/a.txt", "a");
    for (int i = 0; i < 40; ++i) {
      dir.MakeFile("doc/libqt6widgets6-" + std::to_string(i) + "/changelog.gz", "");
    }
    dir.MakeFile("doc/README.Debian", "text");
    dir.MakeFile("doc/changelog.Debian.gz", std::string(100, 'x'));
    dir.MakeFile("doc/copyright.html", "<html></html>");
    TFormMain form({dir / "start"});
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const QString start = QString::fromStdString(dir / "start");
    const QString doc = QString::fromStdString(dir / "doc");
    const QSize free = QGuiApplication::primaryScreen()->availableGeometry().size();
    for (const QSize size : {QSize(), free.shrunkBy(QMargins(40, 40, 40, 40)), free}) {
      for (const bool files : {true, false}) {
        const QString when = QString("%1 dialog, %2x%3")
                                 .arg(files ? "file" : "folder")
                                 .arg(size.width())
                                 .arg(size.height());
        PathEdit* field = files ? form.EditResultFile : form.EditStartDir;
        const QString chosen = files ? "/a.txt" : "";
        const int rows = files ? 43 : 40;
        field->setText(doc + chosen);
        const SeenColumns opened = ColumnsAfter(field, "", files, size, rows);
        field->setText(start + chosen);
        const SeenColumns moved = ColumnsAfter(field, doc, files, size, rows);
        const bool noMoreCut =
            std::all_of(moved.Cut.begin(), moved.Cut.end(),
                        [&](const QString& text) { return opened.Cut.contains(text); });
        QVERIFY2(noMoreCut, qPrintable(when + ": opened there: " + Describe(opened) +
                                       "; moved there: " + Describe(moved)));
      }
    }
  }
};

KESTRUNE_UI_TEST_MAIN(FileDialogTest)
#include "file_dialog_test.moc"
