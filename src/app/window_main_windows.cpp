// kestrune.exe: the listing through its window.
#include <windows.h>

#include "listing/program_exit.h"
#include "platform/process_setup.h"
#include "ui/win32/window_program.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int showCommand) {
  kestrune::PrepareProcess();
  kestrune::ExitProgram(kestrune::RunWindowProgram(showCommand));
}
