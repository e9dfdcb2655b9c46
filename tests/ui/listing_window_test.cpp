// Start, Abort, Open result and the message boxes of the window, on the real widgets and
// real folders.
#include <sys/resource.h>
#include <sys/stat.h>

#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QUrl>

#include "listing/listing_run.h"
#include "test_support.h"
#include "ui/qt/form_main.h"
#include "ui/qt/path_edit.h"
#include "ui_test_support.h"
#include "version.h"

using kestrune::TFormMain;
using kestrune::test::BoxCatcher;
using kestrune::test::ReadFile;
using kestrune::test::SeenBox;
using kestrune::test::SplitCrLf;
using kestrune::test::TempDir;

namespace {

// Receives what the window hands to the desktop.
class UrlRecorder : public QObject {
  Q_OBJECT

 public:
  std::vector<QUrl> Urls;

 public Q_SLOTS:
  void Open(const QUrl& url) { Urls.push_back(url); }
};

void Show(TFormMain& form) {
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
}

void ShowAndActivate(TFormMain& form) {
  Show(form);
  form.activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&form));
}

void Click(QAbstractButton* button) {
  QTest::mouseClick(button, Qt::LeftButton);
}

// Shows `form`, presses Start and returns the message boxes that came up during the run,
// each closed with its first button; a box's Probe tells whether Start was enabled then.
std::vector<SeenBox> StartAndCatch(TFormMain& form) {
  Show(form);
  BoxCatcher boxes([&form] { return form.ButtonStart->isEnabled(); });
  Click(form.ButtonStart);
  return boxes.Boxes;
}

// A window set to list `startDir` into `resultFile`, otherwise as created.
std::unique_ptr<TFormMain> Window(const std::string& startDir, const std::string& resultFile) {
  auto form = std::make_unique<TFormMain>(std::vector<std::string>{startDir});
  form->EditResultFile->setText(QString::fromStdString(resultFile));
  return form;
}

// A fixture with non-ASCII names, a hidden entry, an empty folder, upper and lower case.
void MakeSmallTree(const TempDir& dir) {
  dir.MakeDir("tree/Документы/Старое");
  dir.MakeFile("tree/Документы/Отчёт.TXT", "x");
  dir.MakeFile("tree/Документы/Старое/b.txt");
  dir.MakeDir("tree/Empty");
  dir.MakeFile("tree/ReadMe.Md");
  dir.MakeFile("tree/.hidden");
}

const QString kBadDepthText = QString::fromUtf8(kestrune::kDepthLimitMessage);

// The box of a refused write: captioned "Ошибка", with the critical icon.
bool IsWriteErrorBox(const SeenBox& box) {
  return box.Caption == "Ошибка" && box.Text == QString::fromUtf8(kestrune::kWriteErrorMessage) &&
         box.Icon == QMessageBox::Critical;
}

// A limit on the size of the files that this process writes, while the object lives. The
// process ignores the limit's signal, as the program does, so a write beyond it fails.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(std::size_t bytes) {
    getrlimit(RLIMIT_FSIZE, &m_before);
    rlimit limit = m_before;
    limit.rlim_cur = bytes;
    m_set = setrlimit(RLIMIT_FSIZE, &limit) == 0;
  }
  ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &m_before); }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  bool IsSet() const { return m_set; }

 private:
  rlimit m_before{};
  bool m_set = false;
};

}  // namespace

class ListingWindowTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // A tree large enough for a run that lasts, made once, with its listing by kestrune-cli.
  void initTestCase() {
    m_largeTree = std::make_unique<TempDir>();
    kestrune::test::MakeTree(m_largeTree->MakeDir("tree"), 5, 5, 3);
    const std::string listing = *m_largeTree / "listing.txt";
    QCOMPARE(kestrune::test::RunCli({"-o", listing, *m_largeTree / "tree"}).ExitStatus, 0);
    m_largeListing = ReadFile(listing);
  }

  void cleanupTestCase() { m_largeTree.reset(); }

  void StartWritesTheListingOfAChain() {
    TempDir dir;
    dir.MakeDir("tree/Папка");
    dir.MakeFile("tree/Папка/Файл.txt");
    auto form = Window(dir / "tree", dir / "out.txt");
    QCOMPARE(StartAndCatch(*form).size(), std::size_t{0});
    // "Папка" and "Файл" in Windows-1251; lines end in CR LF.
    QCOMPARE(ReadFile(dir / "out.txt"), dir /
                                            "tree/\r\n"
                                            "`---\xCF\xE0\xEF\xEA\xE0\r\n"
                                            "    `--->\xD4\xE0\xE9\xEB.txt\r\n");
    QVERIFY(form->ButtonStart->isEnabled());
    QVERIFY(!form->ButtonAbort->isEnabled());
  }

  // A start folder from the command line whose name is not UTF-8 is listed by its bytes.
  void StartFolderNamedInOtherBytesIsListed() {
    TempDir dir;
    dir.MakeFile("lat\xE9/sub/f");
    auto form = Window(dir / "lat\xE9", dir / "out.txt");
    QCOMPARE(StartAndCatch(*form).size(), std::size_t{0});
    QCOMPARE(ReadFile(dir / "out.txt"), dir /
                                            "lat?/\r\n"
                                            "`---sub\r\n"
                                            "    `--->f\r\n");
  }

  // Each setting of the window gives the listing that kestrune-cli gives for the same
  // options.
  void StartReadsEveryControl_data() {
    QTest::addColumn<QStringList>("actions");
    QTest::addColumn<QStringList>("cliOptions");
    QTest::newRow("as created") << QStringList{} << QStringList{};
    QTest::newRow("flat") << QStringList{"flat"} << QStringList{"--flat"};
    QTest::newRow("flat, files only")
        << QStringList{"flat", "only"} << QStringList{"--flat", "--files-only"};
    // Files only still checked but the tree chosen again: ignored.
    QTest::newRow("tree keeps header") << QStringList{"flat", "only", "tree"} << QStringList{};
    QTest::newRow("no file names") << QStringList{"names"} << QStringList{"--no-files"};
    // Disabled but checked still counts: an empty file.
    QTest::newRow("files only without names")
        << QStringList{"flat", "only", "names"}
        << QStringList{"--flat", "--files-only", "--no-files"};
    QTest::newRow("upper and lower")
        << QStringList{"upper", "lower"} << QStringList{"--dirs-upper", "--files-lower"};
    QTest::newRow("upper disabled by files only")
        << QStringList{"upper", "flat", "only"}
        << QStringList{"--dirs-upper", "--flat", "--files-only"};
    QTest::newRow("dos") << QStringList{"dos"} << QStringList{"--dos"};
    QTest::newRow("prefix") << QStringList{"prefix:** "} << QStringList{"--prefix=** "};
    QTest::newRow("empty prefix") << QStringList{"prefix:"} << QStringList{"--prefix="};
    QTest::newRow("depth 1") << QStringList{"depth:1"} << QStringList{"DEPTH:1"};
    QTest::newRow("depth hex") << QStringList{"depth: $2"} << QStringList{"DEPTH:2"};
  }

  void StartReadsEveryControl() {
    QFETCH(QStringList, actions);
    QFETCH(QStringList, cliOptions);
    TempDir dir;
    MakeSmallTree(dir);
    auto form = Window(dir / "tree", dir / "window.txt");
    Show(*form);
    for (const QString& action : actions) {
      if (action == "flat") Click(form->RadioButtonResultFlat);
      if (action == "tree") Click(form->RadioButtonResultTree);
      if (action == "only") Click(form->CheckBoxFilesOnly);
      if (action == "names") Click(form->CheckBoxFileNames);
      if (action == "upper") Click(form->CheckBoxDirsUpper);
      if (action == "lower") Click(form->CheckBoxFilesLower);
      if (action == "dos") Click(form->RadioButtonDos);
      if (action.startsWith("prefix:")) form->EditFileChar->setText(action.mid(7));
      if (action.startsWith("depth:")) form->EditMaxLevel->setText(action.mid(6));
    }
    Click(form->ButtonStart);

    std::vector<std::string> arguments = {"-o", dir / "cli.txt"};
    std::string depth;
    for (const QString& option : cliOptions) {
      if (option.startsWith("DEPTH:")) {
        depth = option.mid(6).toStdString();
      } else {
        arguments.push_back(option.toStdString());
      }
    }
    arguments.push_back(dir / "tree");
    if (!depth.empty()) arguments.push_back(depth);
    QCOMPARE(kestrune::test::RunCli(arguments).ExitStatus, 0);
    QCOMPARE(ReadFile(dir / "window.txt"), ReadFile(dir / "cli.txt"));
  }

  // A run refused before the listing begins shows one box and touches no file.
  void RefusedRunShowsOneBoxAndTouchesNothing_data() {
    QTest::addColumn<QString>("start");  // under the test's folder; empty: an empty field
    QTest::addColumn<QString>("depth");
    QTest::addColumn<QString>("result");  // under the test's folder
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QMessageBox::Icon>("icon");
    const QString error = "Ошибка";
    const QString title = "Kestrune " KESTRUNE_VERSION;
    const auto critical = QMessageBox::Critical;
    for (const char* depth : {"0", "abc", "256", "-1", "", "1e2", "12 "}) {
      QTest::addRow("depth \"%s\"", depth)
          << "tree" << depth << "old.txt" << error << kBadDepthText << critical;
    }
    const QString openFailed = QString::fromUtf8(kestrune::kOpenFailedMessage);
    QTest::newRow("result in a missing folder")
        << "tree"
        << "255"
        << "missing/out.txt" << title << openFailed << QMessageBox::NoIcon;
    QTest::newRow("result is a folder") << "tree"
                                        << "255"
                                        << "tree" << title << openFailed << QMessageBox::NoIcon;
    QTest::newRow("empty start folder")
        << ""
        << "255"
        << "old.txt" << error << QString::fromUtf8(kestrune::kNoStartFolderMessage) << critical;
    const QString unreadable = "Не могу открыть папку, с которой начинать строить дерево!";
    QTest::newRow("missing start folder") << "missing"
                                          << "255"
                                          << "old.txt" << error << unreadable << critical;
    QTest::newRow("start folder is a file") << "file.txt"
                                            << "255"
                                            << "old.txt" << error << unreadable << critical;
  }

  void RefusedRunShowsOneBoxAndTouchesNothing() {
    QFETCH(QString, start);
    QFETCH(QString, depth);
    QFETCH(QString, result);
    QFETCH(QString, caption);
    QFETCH(QString, text);
    QFETCH(QMessageBox::Icon, icon);
    TempDir dir;
    dir.MakeDir("tree/a");
    dir.MakeFile("file.txt");
    const std::string old = dir.MakeFile("old.txt", "earlier listing\r\n");
    auto form = Window(dir / "tree", dir / result.toStdString());
    form->EditStartDir->setText(
        start.isEmpty() ? start : QString::fromStdString(dir / start.toStdString()));
    form->EditMaxLevel->setText(depth);
    const std::vector<SeenBox> boxes = StartAndCatch(*form);
    QCOMPARE(boxes.size(), std::size_t{1});
    QCOMPARE(boxes[0].Caption, caption);
    QCOMPARE(boxes[0].Text, text);
    QCOMPARE(boxes[0].Icon, icon);
    QCOMPARE(boxes[0].Buttons, QStringList{"OK"});
    QCOMPARE(ReadFile(old), std::string("earlier listing\r\n"));
    QVERIFY(!kestrune::test::FileExists(dir / "missing"));
    QVERIFY(form->ButtonStart->isEnabled());
    QVERIFY(!form->ButtonAbort->isEnabled());
  }

  void RefusedWriteShowsOneBoxThenStartIsBack() {
    TempDir dir;
    MakeSmallTree(dir);
    auto form = Window(dir / "tree", "/dev/full");
    const std::vector<SeenBox> boxes = StartAndCatch(*form);
    QCOMPARE(boxes.size(), std::size_t{1});
    QVERIFY(IsWriteErrorBox(boxes[0]));
    QVERIFY(!boxes[0].Probe);  // the box comes while the run still holds Start
    QVERIFY(form->ButtonStart->isEnabled());
    QVERIFY(!form->ButtonAbort->isEnabled());

    // The next run lists as any first run would.
    form->EditResultFile->setText(QString::fromStdString(dir / "after.txt"));
    QCOMPARE(StartAndCatch(*form).size(), std::size_t{0});
    QCOMPARE(kestrune::test::RunCli({"-o", dir / "cli.txt", dir / "tree"}).ExitStatus, 0);
    QCOMPARE(ReadFile(dir / "after.txt"), ReadFile(dir / "cli.txt"));
  }

  // The listing's end reaches the file when the file is closed; a file-size limit met
  // exactly there is reported like any refused write, once, and the file keeps the whole
  // 128-byte blocks before it.
  void RefusedLastWriteAtCloseShowsOneBox() {
    TempDir dir;
    MakeSmallTree(dir);
    const std::string result = dir / "out.txt";
    auto form = Window(dir / "tree", result);
    QCOMPARE(StartAndCatch(*form).size(), std::size_t{0});
    std::string full = ReadFile(result);
    if (full.size() % 128 == 0) {  // the listing must end inside a block
      dir.MakeFile("tree/z");
      QCOMPARE(StartAndCatch(*form).size(), std::size_t{0});
      full = ReadFile(result);
    }
    QVERIFY(full.size() > 128);
    const std::size_t kept = full.size() / 128 * 128;
    std::vector<SeenBox> boxes;
    {
      const FileSizeLimit limit(kept);
      QVERIFY(limit.IsSet());
      boxes = StartAndCatch(*form);
    }
    QCOMPARE(boxes.size(), std::size_t{1});
    QVERIFY(IsWriteErrorBox(boxes[0]));
    QVERIFY(!boxes[0].Probe);  // the box comes while the run still holds Start
    QVERIFY(form->ButtonStart->isEnabled());
    QVERIFY(!form->ButtonAbort->isEnabled());
    QCOMPARE(ReadFile(result), full.substr(0, kept));

    // Nothing of it carries over into the next run.
    QCOMPARE(StartAndCatch(*form).size(), std::size_t{0});
    QCOMPARE(ReadFile(result), full);
  }

  void AbortStopsTheDescentAndKeepsTheOpenFoldersEntries() {
    TempDir dir;
    const std::string result = dir / "aborted.txt";
    auto form = Window(m_largeTree->Path() + "/tree", result);
    Show(*form);
    BoxCatcher boxes;
    const std::vector<std::string> full = SplitCrLf(m_largeListing);
    bool runningWhenAborted = false;
    QTimer watch;
    connect(&watch, &QTimer::timeout, [&] {
      if (QFileInfo(QString::fromStdString(result)).size() < 4096) return;
      watch.stop();
      runningWhenAborted = !form->ButtonStart->isEnabled() && form->ButtonAbort->isEnabled();
      Click(form->ButtonAbort);
    });
    watch.start(0);
    Click(form->ButtonStart);

    QVERIFY(runningWhenAborted);
    const std::vector<std::string> aborted = SplitCrLf(ReadFile(result));
    QVERIFY(aborted.size() < full.size());
    QVERIFY(kestrune::test::IsListingAbortedAfterSomeEntry(full, aborted));
    QCOMPARE(boxes.Boxes.size(), std::size_t{0});
    QVERIFY(form->ButtonStart->isEnabled());
    QVERIFY(!form->ButtonAbort->isEnabled());

    // The next run starts afresh.
    Click(form->ButtonStart);
    QCOMPARE(ReadFile(result), m_largeListing);
  }

  // Start pressed from the keyboard: during the run the focus is on Abort, where the same
  // key aborts, and when the run is over it is back on Start, not passed on to "Открыть
  // результат", where the next Enter would open the file.
  void SpaceOrEnterDuringARunAborts_data() {
    QTest::addColumn<int>("key");
    QTest::newRow("Space") << int(Qt::Key_Space);
    QTest::newRow("Enter") << int(Qt::Key_Return);
  }

  void SpaceOrEnterDuringARunAborts() {
    QFETCH(int, key);
    TempDir dir;
    const std::string result = dir / "out.txt";
    auto form = Window(m_largeTree->Path() + "/tree", result);
    ShowAndActivate(*form);
    form->ButtonStart->setFocus();
    QWidget* focusDuring = nullptr;
    QTimer::singleShot(0, [&] {
      focusDuring = QApplication::focusWidget();
      QTest::keyClick(focusDuring, Qt::Key(key));
    });
    QTest::keyClick(form->ButtonStart, Qt::Key(key));
    QCOMPARE(focusDuring, static_cast<QWidget*>(form->ButtonAbort));
    QVERIFY(ReadFile(result).size() < m_largeListing.size());
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(form->ButtonStart));
  }

  // The focus that the user moves during the run stays where the user put it.
  void FocusMovedDuringARunStaysThere() {
    TempDir dir;
    const std::string result = dir / "out.txt";
    auto form = Window(m_largeTree->Path() + "/tree", result);
    ShowAndActivate(*form);
    QTimer::singleShot(0, [&] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab); });
    Click(form->ButtonStart);
    QCOMPARE(ReadFile(result), m_largeListing);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(form->ButtonOpenResult));
  }

  void ControlsStayUsableDuringARunWithoutChangingIt() {
    TempDir dir;
    const std::string result = dir / "out.txt";
    auto form = Window(m_largeTree->Path() + "/tree", result);
    Show(*form);
    int step = 0;
    QTimer during;
    connect(&during, &QTimer::timeout, [&] {
      if (QFileInfo(QString::fromStdString(result)).size() < 2048) return;
      during.stop();
      step = 1;
      Click(form->CheckBoxFileNames);  // its rule runs at once
      form->EditMaxLevel->setText("1");
      Click(form->RadioButtonResultFlat);
      if (!form->EditFileChar->isEnabled() && !form->CheckBoxFilesLower->isEnabled()) step = 2;
    });
    during.start(0);
    Click(form->ButtonStart);
    QCOMPARE(step, 2);
    // The run kept the options it started with.
    QCOMPARE(ReadFile(result), m_largeListing);
  }

  void CloseDuringARunWaitsForTheRun() {
    TempDir dir;
    const std::string result = dir / "out.txt";
    auto form = Window(m_largeTree->Path() + "/tree", result);
    Show(*form);
    int closeSeenWhileRunning = 0;
    QTimer watch;
    connect(&watch, &QTimer::timeout, [&] {
      if (QFileInfo(QString::fromStdString(result)).size() < 4096) return;
      if (closeSeenWhileRunning == 0) {
        form->close();
        closeSeenWhileRunning = 1;
      } else if (form->isVisible() && !form->ButtonStart->isEnabled()) {
        watch.stop();
        closeSeenWhileRunning = 2;
      }
    });
    watch.start(0);
    Click(form->ButtonStart);
    QCOMPARE(closeSeenWhileRunning, 2);
    QVERIFY(!form->isVisible());
    // The close did not cut the listing short.
    QCOMPARE(ReadFile(result), m_largeListing);
  }

  void OpenResultHandsTheNameToTheDesktop_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("handed");  // empty: nothing handed
    QTest::newRow("relative") << "DirTree.txt" << QDir::current().absoluteFilePath("DirTree.txt");
    QTest::newRow("absolute with blanks") << "/tmp/a b #1.txt"
                                          << "/tmp/a b #1.txt";
    QTest::newRow("missing") << "/no/such/file.log"
                             << "/no/such/file.log";
    QTest::newRow("empty") << ""
                           << "";
  }

  void OpenResultHandsTheNameToTheDesktop() {
    QFETCH(QString, name);
    QFETCH(QString, handed);
    UrlRecorder recorder;
    QDesktopServices::setUrlHandler("file", &recorder, "Open");
    TFormMain form({"/srv"});
    form.EditResultFile->setText(name);
    Show(form);
    BoxCatcher boxes;
    Click(form.ButtonOpenResult);
    QDesktopServices::unsetUrlHandler("file");
    if (handed.isEmpty()) {
      QCOMPARE(recorder.Urls.size(), std::size_t{0});
    } else {
      QCOMPARE(recorder.Urls.size(), std::size_t{1});
      QCOMPARE(recorder.Urls[0].toLocalFile(), handed);
    }
    QCOMPARE(boxes.Boxes.size(), std::size_t{0});
  }

 private:
  std::unique_ptr<TempDir> m_largeTree;
  std::string m_largeListing;
};

KESTRUNE_UI_TEST_MAIN(ListingWindowTest)
#include "listing_window_test.moc"
