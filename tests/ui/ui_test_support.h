// Helpers for the window tests: catching modal boxes and dialogs, fixture trees, and
// reading tree listings.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <QMessageBox>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

class QWidget;

namespace kestrune::test {

class TempDir;

/// What a modal message box showed.
struct SeenBox {
  QString Caption;
  QString Text;
  QMessageBox::Icon Icon = QMessageBox::NoIcon;
  QStringList Buttons;
  /// What the test's probe said while the box was up.
  bool Probe = false;
};

/// While it lives, records every modal message box that comes up and closes it with its
/// first button. `probe` runs while each box is up.
class BoxCatcher : public QObject {
 public:
  explicit BoxCatcher(std::function<bool()> probe = {});
  std::vector<SeenBox> Boxes;

 private:
  void Look();
  QTimer m_timer;
  std::function<bool()> m_probe;
};

/// Calls `action` with the modal widget as soon as a modal widget is up (once), from the
/// event loop that runs it.
void WhenModal(std::function<void(QWidget*)> action);

/// Builds a tree under `root`: `fanOut` folders per folder down to `depth` levels, each
/// folder also holding `files` files. Returns the number of entries made.
int MakeTree(const std::string& root, int depth, int fanOut, int files);

/// True when `aborted` is `full` cut short by an abort after some entry P: every entry up
/// to P, then only the remaining entries of the folders open at P, none below them.
bool IsListingAbortedAfterSomeEntry(const std::vector<std::string>& full,
                                    const std::vector<std::string>& aborted);

/// The main of a window test program: the application set up as the program sets it up.
int RunUiTest(QObject& test, int argc, char** argv);

}  // namespace kestrune::test

#define KESTRUNE_UI_TEST_MAIN(TestClass)                \
  int main(int argc, char** argv) {                     \
    TestClass test;                                     \
    return kestrune::test::RunUiTest(test, argc, argv); \
  }
