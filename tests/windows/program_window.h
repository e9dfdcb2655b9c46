// The window of a program that a Windows test started.
#pragma once

#include <windows.h>

#include <string>

namespace kestrune::test {

/// The visible main window (class TFormMain) of process `process`; none while it has none.
inline HWND MainWindowOf(DWORD process) {
  struct Search {
    DWORD Process;
    HWND Found;
  } search{process, nullptr};
  EnumWindows(
      [](HWND window, LPARAM lParam) -> BOOL {
        auto* wanted = reinterpret_cast<Search*>(lParam);
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        wchar_t className[64] = {};
        GetClassNameW(window, className, 64);
        if (owner != wanted->Process || std::wstring(className) != L"TFormMain" ||
            !IsWindowVisible(window)) {
          return TRUE;
        }
        wanted->Found = window;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.Found;
}

}  // namespace kestrune::test
