#include "ui_test_support.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include <QAbstractButton>
#include <QApplication>
#include <QTest>

#include "platform/process_setup.h"
#include "test_support.h"
#include "ui/qt/application.h"

namespace kestrune::test {

BoxCatcher::BoxCatcher(std::function<bool()> probe) : m_probe(std::move(probe)) {
  connect(&m_timer, &QTimer::timeout, this, &BoxCatcher::Look);
  m_timer.start(5);
}

void BoxCatcher::Look() {
  auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
  if (box == nullptr || !box->isVisible()) return;
  SeenBox seen;
  seen.Caption = box->windowTitle();
  seen.Text = box->text();
  seen.Icon = box->icon();
  for (QAbstractButton* button : box->buttons()) seen.Buttons << button->text();
  if (m_probe) seen.Probe = m_probe();
  Boxes.push_back(seen);
  box->buttons().first()->click();
}

void WhenModal(std::function<void(QWidget*)> action) {
  auto* timer = new QTimer;
  timer->setInterval(5);
  QObject::connect(timer, &QTimer::timeout, [timer, action] {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || !modal->isVisible()) return;
    timer->stop();
    timer->deleteLater();
    action(modal);
  });
  timer->start();
}

namespace {

int MakeLevel(const std::string& folder, int depth, int fanOut, int files) {
  int made = 0;
  for (int i = 0; i < files; ++i) {
    const std::string name = folder + "/file" + std::to_string(i) + ".txt";
    if (FILE* file = std::fopen(name.c_str(), "w")) std::fclose(file);
    ++made;
  }
  if (depth == 0) return made;
  for (int i = 0; i < fanOut; ++i) {
    const std::string sub = folder + "/folder" + std::to_string(i);
    mkdir(sub.c_str(), 0755);
    made += 1 + MakeLevel(sub, depth - 1, fanOut, files);
  }
  return made;
}

// Depth of a tree line: 1 for an entry of the start folder; 0 for the header.
std::size_t DepthOf(const std::string& line) {
  for (std::size_t at = 0; at + 4 <= line.size(); at += 4) {
    const std::string piece = line.substr(at, 4);
    if (piece == "|---" || piece == "`---") return at / 4 + 1;
    if (piece != "|   " && piece != "    ") break;
  }
  return 0;
}

}  // namespace

int MakeTree(const std::string& root, int depth, int fanOut, int files) {
  return MakeLevel(root, depth, fanOut, files);
}

bool IsListingAbortedAfterSomeEntry(const std::vector<std::string>& full,
                                    const std::vector<std::string>& aborted) {
  std::size_t common = 0;
  while (common < full.size() && common < aborted.size() && full[common] == aborted[common]) {
    ++common;
  }
  // The header (line 0) comes before any entry, so P is at least 1.
  for (std::size_t p = std::min(common, full.size() - 1); p >= 1; --p) {
    std::size_t at = p + 1;
    std::size_t openDepth = DepthOf(full[p]);
    bool same = true;
    for (std::size_t j = p + 1; j < full.size() && same; ++j) {
      const std::size_t depth = DepthOf(full[j]);
      if (depth > openDepth) continue;  // inside a folder that is no longer entered
      openDepth = depth;
      same = at < aborted.size() && aborted[at] == full[j];
      ++at;
    }
    if (same && at == aborted.size()) return true;
  }
  return false;
}

int RunUiTest(QObject& test, int argc, char** argv) {
  PrepareProcess();
  // The toolkit keeps the file dialog's last folders in the user's configuration and wants
  // a runtime folder of its own: both go to a folder of the test's, never to the user's.
  const TempDir home;
  setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", home.Path().c_str(), 1);
  QApplication application(argc, argv);
  SetUpApplication();
  // Closing a window must not end the test program; the tests watch lastWindowClosed.
  QApplication::setQuitOnLastWindowClosed(false);
  return QTest::qExec(&test, argc, argv);
}

}  // namespace kestrune::test
