// The window's Abort past a folder that never comes (a share whose server died): the run
// ends, the buttons come back and the listing so far is in its file.
#include <QFileInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <iostream>
#include <mutex>
#include <thread>

#include "hang_mount.h"
#include "test_support.h"
#include "ui/qt/form_main.h"
#include "ui/qt/path_edit.h"
#include "ui_test_support.h"

using kestrune::TFormMain;
using kestrune::test::BoxCatcher;
using kestrune::test::EntriesInOrder;
using kestrune::test::HangingMount;
using kestrune::test::ReadFile;
using kestrune::test::SplitCrLf;
using kestrune::test::TempDir;

namespace {

using Clock = std::chrono::steady_clock;

// Kills the file system's server when the deadline passes before it is dismissed, so that a
// window stuck in a call comes back and the test fails instead of hanging.
class Watchdog {
 public:
  explicit Watchdog(HangingMount& share)
      : m_thread([this, &share] {
          std::unique_lock lock(m_mutex);
          if (!m_done.wait_for(lock, kestrune::test::kStuckDeadline * 2,
                               [this] { return m_dismissed; })) {
            share.KillServer();
          }
        }) {}
  ~Watchdog() {
    {
      const std::lock_guard lock(m_mutex);
      m_dismissed = true;
    }
    m_done.notify_all();
    m_thread.join();
  }
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

 private:
  std::mutex m_mutex;
  std::condition_variable m_done;
  bool m_dismissed = false;
  std::thread m_thread;
};

class StuckWindowTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void AbortEndsTheRunPastAStuckFolder_data() {
    QTest::addColumn<QString>("hang");
    QTest::addColumn<QString>("call");
    QTest::newRow("the start folder's first child") << QString() << QStringLiteral("opendir");
    QTest::newRow("a folder in the middle")
        << QStringLiteral("middle") << QStringLiteral("readdir");
  }

  void AbortEndsTheRunPastAStuckFolder() {
    QFETCH(QString, hang);
    QFETCH(QString, call);
    if (const std::string why = kestrune::test::HangingMountUnavailable(); !why.empty()) {
      QSKIP(why.c_str());
    }
    TempDir dir;
    for (int a = 0; a < 6; ++a) {
      for (int b = 0; b < 5; ++b) {
        const std::string folder = "fixture/d" + std::to_string(a) + "/s" + std::to_string(b);
        for (int c = 0; c < 20; ++c) dir.MakeFile(folder + "/f" + std::to_string(c));
      }
    }
    const std::string fixture = dir / "fixture";
    const std::vector<std::string> top = EntriesInOrder(fixture);
    const std::string stuck =
        hang.isEmpty() ? top[0] : top[3] + "/" + EntriesInOrder(fixture + "/" + top[3])[2];
    const kestrune::test::ProgramResult reference =
        kestrune::test::RunCli({"-j", "1", "--flat", "-o", "-", fixture});
    QCOMPARE(reference.ExitStatus, 0);

    const std::string mount = dir.MakeDir("mount");
    const std::string reached = dir / "reached";
    const std::string result = dir / "result.txt";
    HangingMount share(fixture, mount, stuck, call.toStdString(), reached, dir / "server.txt");
    if (!share.Mounted()) QSKIP("can't mount a FUSE file system here");
    const Watchdog watchdog(share);

    TFormMain form(std::vector<std::string>{mount});
    form.EditResultFile->setText(QString::fromStdString(result));
    form.RadioButtonResultFlat->setChecked(true);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    BoxCatcher boxes;
    Clock::time_point aborted{};
    QTimer watch;
    connect(&watch, &QTimer::timeout, [&] {
      if (!QFileInfo::exists(QString::fromStdString(reached))) return;
      watch.stop();
      aborted = Clock::now();
      QTest::mouseClick(form.ButtonAbort, Qt::LeftButton);
    });
    watch.start(5);
    const auto started = Clock::now();
    QTest::mouseClick(form.ButtonStart, Qt::LeftButton);
    const auto ended = Clock::now();

    // The window stayed live while the call was stuck: Abort was pressed long before the
    // watchdog's deadline, which alone would have freed a window stuck in the call.
    QVERIFY2(aborted != Clock::time_point{} && aborted - started < kestrune::test::kStuckDeadline,
             "the window was stuck in the call: Abort could not be pressed");
    const double seconds = std::chrono::duration<double>(ended - aborted).count();
    std::cout << "[ measured ] " << QTest::currentDataTag() << ": Abort to the end of the run "
              << seconds << " s\n";
    QVERIFY2(ended - aborted < kestrune::test::kStuckDeadline, "the run did not end after Abort");
    QVERIFY(form.ButtonStart->isEnabled());
    QCOMPARE(boxes.Boxes.size(), std::size_t{0});

    // Lines of the listing in its order, none of them below the stuck folder.
    std::vector<std::string> all = SplitCrLf(reference.Out);
    for (std::string& line : all) line = mount + line.substr(fixture.size());
    const std::vector<std::string> lines = SplitCrLf(ReadFile(result));
    QVERIFY(!lines.empty());
    std::size_t next = 0;
    for (const std::string& line : lines) {
      while (next < all.size() && all[next] != line) ++next;
      QVERIFY2(next < all.size(), line.c_str());
    }
    for (const std::string& line : lines) {
      QVERIFY2(!line.starts_with(mount + "/" + stuck + "/"), line.c_str());
    }
  }
};

}  // namespace

KESTRUNE_UI_TEST_MAIN(StuckWindowTest)
#include "stuck_window_test.moc"
