// The real window, closed after an Abort past a folder that is stuck in the system, ending
// as kestrune.exe does. Prints "closed" and ends with 0 when it ended at once without the
// destructors of static objects; 2 when no thread was left stuck, 3 when a static object
// was destroyed while one was.
#include <windows.h>

#include <cstdio>

#include "listing/program_exit.h"
#include "listing/read_ahead.h"
#include "platform/process_setup.h"
#include "platform/wide_path_windows.h"
#include "test_support.h"
#include "ui/win32/form_main.h"
#include "ui/win32/window_program.h"

namespace {

using kestrune::ControlId;

// Never released: the thread that opens "stuck" waits in it until the process ends.
kestrune::test::StuckFolders g_folders;

// Destroyed before the folders above, were the static objects destroyed.
kestrune::test::StaticsCheck g_staticsCheck;

kestrune::TFormMain* g_form = nullptr;
const kestrune::test::TempDir* g_dir = nullptr;
constexpr UINT kDuringRun = WM_APP;

// A click of `id` as the button sends it.
void Click(ControlId id) {
  HWND button = g_form->Control(id);
  SendMessageW(g_form->Handle(), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(button), BN_CLICKED),
               reinterpret_cast<LPARAM>(button));
}

// Receives kDuringRun at the run's first dispatch, after the line of "stuck" and before the
// walk enters it: once a thread is stuck opening it, Abort, and close the window.
LRESULT CALLBACK DuringRun(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != kDuringRun) return DefWindowProcW(window, message, wParam, lParam);
  g_folders.WaitUntilStuck();
  Click(ControlId::ButtonAbort);
  PostMessageW(g_form->Handle(), WM_CLOSE, 0, 0);
  return 0;
}

// The window lists a folder whose subfolder "stuck" is stuck in the system; Start is
// pressed, then kDuringRun comes.
void Prepare(kestrune::TFormMain& form) {
  g_form = &form;
  SetWindowTextW(form.Control(ControlId::EditStartDir), kestrune::WideText(*g_dir / "top").c_str());
  SetWindowTextW(form.Control(ControlId::EditResultFile),
                 kestrune::WideText(*g_dir / "out.txt").c_str());
  form.Presenter().Listing().SetSystem(g_folders);
  WNDCLASSEXW actorClass{};
  actorClass.cbSize = sizeof(actorClass);
  actorClass.lpfnWndProc = DuringRun;
  actorClass.hInstance = GetModuleHandleW(nullptr);
  actorClass.lpszClassName = L"KestruneDuringRun";
  RegisterClassExW(&actorClass);
  HWND actor = CreateWindowExW(0, actorClass.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                               nullptr, actorClass.hInstance, nullptr);
  HWND start = form.Control(ControlId::ButtonStart);
  PostMessageW(form.Handle(), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(start), BN_CLICKED),
               reinterpret_cast<LPARAM>(start));
  PostMessageW(actor, kDuringRun, 0, 0);
}

// The window program as kestrune.exe runs it, prepared so.
int RunWindow() {
  const kestrune::test::TempDir dir;
  dir.MakeFile("top/stuck/inside");
  g_dir = &dir;
  const int status = kestrune::RunWindowProgram(SW_SHOWNORMAL, Prepare);
  if (kestrune::ReadAheadThreadsRunning() == 0) {
    std::fputs("no thread was left stuck\n", stderr);
    return 2;
  }
  std::puts("closed");
  return status;
}

}  // namespace

int main() {
  kestrune::PrepareProcess();
  kestrune::ExitProgram(RunWindow());
}
