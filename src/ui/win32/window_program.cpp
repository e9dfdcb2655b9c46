#include "ui/win32/window_program.h"

#include <windows.h>
// After windows.h, which they need.
#include <commctrl.h>
#include <objbase.h>

#include "listing/start_values.h"
#include "ui/win32/form_main.h"

namespace kestrune {

int RunWindowProgram(int showCommand, const std::function<void(TFormMain&)>& prepare) {
  // The shell's folder browser and its "open" want a single-threaded apartment.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  const INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX),
                                      ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES};
  InitCommonControlsEx(&controls);
  {
    // On Windows the arguments come from the process's UTF-16 command line.
    TFormMain form(ProgramArguments(0, nullptr));
    FormMain = &form;
    if (prepare) prepare(form);
    form.Run(showCommand);
    FormMain = nullptr;
  }
  if (SUCCEEDED(com)) CoUninitialize();
  return 0;
}

}  // namespace kestrune
