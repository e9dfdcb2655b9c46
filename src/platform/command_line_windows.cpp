#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include "platform/command_line.h"
#include "platform/wide_path_windows.h"

namespace kestrune {

std::vector<std::string> CommandLineArguments(int, const char* const*) {
  std::vector<std::string> arguments;
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return arguments;
  for (int i = 1; i < count; ++i) arguments.push_back(NativeText(wide[i]));
  LocalFree(wide);
  return arguments;
}

std::string CurrentFolder() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetCurrentDirectoryW(static_cast<DWORD>(path.size()), path.data());
    if (length == 0) return ".";
    if (length < path.size()) {
      path.resize(length);
      return NativeText(path);
    }
    path.resize(length);
  }
}

}  // namespace kestrune
