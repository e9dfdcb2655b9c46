// The real window, closed after an Abort past a folder that is stuck in the system, ending
// as the program does. Status 0 when it ended at once without the destructors of static
// objects; 2 when no thread was left stuck, 3 when a static object was destroyed while one
// was.
#include <cstdio>

#include <QPushButton>
#include <QTimer>

#include "listing/program_exit.h"
#include "listing/read_ahead.h"
#include "platform/process_setup.h"
#include "test_support.h"
#include "ui/qt/form_main.h"
#include "ui/qt/path_edit.h"
#include "ui/qt/window_program.h"

namespace {

// Never released: the thread that opens "stuck" waits in it until the process ends.
kestrune::test::StuckFolders g_folders;

// Destroyed before the folders above, were the static objects destroyed.
kestrune::test::StaticsCheck g_staticsCheck;

const kestrune::test::TempDir* g_dir = nullptr;

// The window lists a folder whose subfolder "stuck" is stuck in the system. At the run's
// first dispatch, after the line of "stuck" and before the walk enters it: once a thread is
// stuck opening it, Abort, and close the window.
void Prepare(kestrune::TFormMain& form) {
  form.EditStartDir->setText(QString::fromStdString(*g_dir / "top"));
  form.EditResultFile->setText(QString::fromStdString(*g_dir / "out.txt"));
  form.Presenter().Listing().SetSystem(g_folders);
  auto* during = new QTimer(&form);
  QObject::connect(during, &QTimer::timeout, [&form, during] {
    if (form.ButtonStart->isEnabled()) return;
    during->stop();
    g_folders.WaitUntilStuck();
    form.ButtonAbort->click();
    form.close();
  });
  during->start(0);
  QTimer::singleShot(0, form.ButtonStart, &QPushButton::click);
}

// The window program as kestrune runs it, prepared so.
int RunWindow(int argc, char** argv) {
  const kestrune::test::TempDir dir;
  dir.MakeFile("top/stuck/inside");
  g_dir = &dir;
  const int status = kestrune::RunWindowProgram(argc, argv, Prepare);
  if (kestrune::ReadAheadThreadsRunning() == 0) {
    std::fputs("no thread was left stuck\n", stderr);
    return 2;
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  kestrune::PrepareProcess();
  kestrune::ExitProgram(RunWindow(argc, argv));
}
