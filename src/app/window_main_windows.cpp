// kestrune.exe: the listing through its window.
#include <windows.h>
// After windows.h, which they need.
#include <commctrl.h>
#include <objbase.h>

#include "listing/start_values.h"
#include "platform/process_setup.h"
#include "ui/win32/form_main.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int showCommand) {
  kestrune::PrepareProcess();
  // The shell's folder browser and its "open" want a single-threaded apartment.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  const INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX),
                                      ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES};
  InitCommonControlsEx(&controls);
  {
    // On Windows the arguments come from the process's UTF-16 command line.
    kestrune::TFormMain form(kestrune::ProgramArguments(0, nullptr));
    kestrune::FormMain = &form;
    form.Run(showCommand);
    kestrune::FormMain = nullptr;
  }
  if (SUCCEEDED(com)) CoUninitialize();
  return 0;
}
